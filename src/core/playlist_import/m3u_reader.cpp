#include <charconv>
#include <cmath>
#include <limits>

#include "core/playlist_import/readers.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::playlist_import {
namespace {

constexpr std::string_view kExtInf = "#EXTINF:";
constexpr std::string_view kPlaylistLine = "#PLAYLIST:";

struct PendingExtInf {
    std::optional<std::int64_t> duration_ms;
    std::optional<std::string> display;
};

// Seconds as written in an EXTINF record to milliseconds; none unless finite and
// above 0.
std::optional<std::int64_t> extinf_duration(std::string_view part) {
    part = text::trim_white_space(part);
    std::size_t end = 0;
    while (end < part.size() && text::white_space_length_at(part, end) == 0) ++end;
    std::string_view token = part.substr(0, end);
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    double seconds = 0;
    const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), seconds);
    if (ec != std::errc() || ptr != token.data() + token.size() || token.empty()) return std::nullopt;
    if (!std::isfinite(seconds) || seconds <= 0) return std::nullopt;
    const double ms = std::round(seconds * 1000.0);
    if (ms >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(ms);
}

PendingExtInf read_extinf(std::string_view rest) {
    const auto comma = rest.find(',');
    PendingExtInf pending;
    pending.duration_ms = extinf_duration(rest.substr(0, comma));
    if (comma != std::string_view::npos) {
        const auto display = text::trim_white_space(rest.substr(comma + 1));
        if (!display.empty()) pending.display = std::string(display);
    }
    return pending;
}

M3uEntry path_entry(std::string_view line, std::optional<PendingExtInf> pending) {
    M3uEntry entry{std::string(line), std::nullopt, std::nullopt, std::nullopt};
    if (!pending) return entry;
    entry.duration_ms = pending->duration_ms;
    if (!pending->display) return entry;
    const std::string& display = *pending->display;
    const auto dash = display.find(" - ");
    if (dash != std::string::npos) {
        const auto artist = text::trim_white_space(std::string_view(display).substr(0, dash));
        const auto title = text::trim_white_space(std::string_view(display).substr(dash + 3));
        if (!artist.empty() && !title.empty()) {
            entry.artist = std::string(artist);
            entry.title = std::string(title);
            return entry;
        }
    }
    entry.title = display;
    return entry;
}

}  // namespace

std::string_view without_leading_boms(std::string_view text) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    while (text.starts_with(kBom)) text.remove_prefix(kBom.size());
    return text;
}

ParsedM3u parse_m3u(std::string_view text) {
    ParsedM3u parsed;
    std::optional<PendingExtInf> pending;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto feed = text.find('\n', at);
        const auto end = feed == std::string_view::npos ? text.size() : feed;
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        line = text::trim_white_space(without_leading_boms(line));
        if (line.empty()) continue;
        if (parsed.entries.size() == kMaxImportEntries) {
            if (line.front() != '#') ++parsed.left_out;
            continue;
        }
        if (line.starts_with(kExtInf)) {
            pending = read_extinf(line.substr(kExtInf.size()));
        } else if (line.starts_with(kPlaylistLine)) {
            const auto name = text::trim_white_space(line.substr(kPlaylistLine.size()));
            parsed.name = name.empty() ? std::nullopt : std::optional<std::string>(name);
        } else if (line.front() != '#') {
            parsed.entries.push_back(path_entry(line, std::move(pending)));
            pending.reset();
        }
    }
    return parsed;
}

std::pair<std::optional<std::string>, std::vector<ImportEntry>> read_m3u(std::string_view text,
                                                                         std::string_view folder) {
    return entries_from_m3u(parse_m3u(text), folder);
}

}  // namespace larkspin::playlist_import
