/*
 * Reads PLS and M3U station playlists into a list of stream addresses with optional titles. parse
 * picks the reader from the first line: "[playlist]" means PLS, anything else is read as M3U. The
 * PLS reader collects by number and pairs up at the end, while the M3U reader carries a title
 * forward to the next address.
 */
#include "core/radio_playlist/radio_playlist.hpp"

#include <map>
#include <utility>

#include "core/base/decimal.hpp"
#include "core/base/strings.hpp"
#include "core/text/trimmed_lines.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::radio_playlist {

namespace {

using Entries = std::vector<PlaylistFileEntry>;

Entries parse_pls(const std::vector<std::string_view>& lines) {
    // Numbered keys may come in any order and repeat; the last value of a number wins.
    std::map<std::uint32_t, std::string> streams;
    std::map<std::uint32_t, std::string> titles;
    for (const std::string_view line : lines) {
        // The split is at the first equals sign, so an address may hold more of them:
        // "File1=a?b=c" gives the value "a?b=c".
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = text::trim_white_space(line.substr(0, equals));
        const std::string_view value = text::trim_white_space(line.substr(equals + 1));
        // An empty value is skipped, so it does not erase an earlier one with the same number.
        if (value.empty()) continue;
        if (const auto n = numbered_key(key, "file"))
            streams[*n] = std::string(value);
        else if (const auto t = numbered_key(key, "title"))
            titles[*t] = std::string(value);
    }
    Entries entries;
    entries.reserve(streams.size());
    // The map yields ascending numbers, so File2 written before File1 still comes second. A title
    // whose number has no stream is dropped.
    for (auto& [n, url] : streams) {
        std::optional<std::string> title;
        if (const auto found = titles.find(n); found != titles.end()) title = std::move(found->second);
        entries.push_back(PlaylistFileEntry{std::move(url), std::move(title)});
    }
    return entries;
}

tl::expected<Entries, RadioPlaylistError> parse_m3u(const std::vector<std::string_view>& lines) {
    constexpr std::string_view kExtinf = "#extinf:";
    Entries entries;
    std::optional<std::string> pending_title;
    for (const std::string_view line : lines) {
        // One such tag refuses the whole document, even after addresses have been collected.
        if (base::starts_with_lower_ascii(line, "#ext-x-")) return tl::unexpected(RadioPlaylistError::HlsNotStation);
        if (base::starts_with_lower_ascii(line, kExtinf)) {
            // Clearing first keeps the title of an earlier #EXTINF from standing in when this one
            // has none.
            pending_title.reset();
            if (const std::size_t comma = line.find(','); comma != std::string_view::npos) {
                const std::string_view title = text::trim_white_space(line.substr(comma + 1));
                if (!title.empty()) pending_title = std::string(title);
            }
        } else if (!line.starts_with('#')) {
            entries.push_back(PlaylistFileEntry{std::string(line), std::move(pending_title)});
            // A moved-from optional still holds a value, so without the reset the next address
            // would get a leftover title instead of none.
            pending_title.reset();
        }
    }
    return entries;
}

}  // namespace

std::string_view error_text(RadioPlaylistError error) noexcept {
    switch (error) {
        case RadioPlaylistError::HlsNotStation: return "an HLS playlist, not a station";
        case RadioPlaylistError::NoStream: return "the playlist names no stream";
    }
    return "the playlist names no stream";
}

tl::expected<std::vector<PlaylistFileEntry>, RadioPlaylistError> parse(std::string_view document) {
    // A byte-order mark left in place would keep the first line from matching "[playlist]".
    const std::vector<std::string_view> lines = text::trimmed_lines(text::skip_byte_order_marks(document));
    const bool pls = !lines.empty() && base::equals_lower_ascii(lines.front(), "[playlist]");
    tl::expected<Entries, RadioPlaylistError> entries = pls ? parse_pls(lines) : parse_m3u(lines);
    if (entries && entries->empty()) return tl::unexpected(RadioPlaylistError::NoStream);
    return entries;
}

bool looks_like_playlist_url(std::string_view address) noexcept {
    // The length check must come first: for a shorter address the subtraction would wrap and
    // substr would throw out of a noexcept function.
    for (const std::string_view ending : {std::string_view(".m3u"), std::string_view(".m3u8"), std::string_view(".pls")})
        if (address.size() >= ending.size() &&
            base::equals_lower_ascii(address.substr(address.size() - ending.size()), ending))
            return true;
    return false;
}

std::optional<std::uint32_t> numbered_key(std::string_view key, std::string_view prefix) noexcept {
    if (key.size() < prefix.size() || !base::equals_ignore_ascii_case(key.substr(0, prefix.size()), prefix))
        return std::nullopt;
    // What follows the prefix must be a number: "File12" with "file" gives 12, "Filename" gives
    // none.
    return base::parse_unsigned_decimal<std::uint32_t>(key.substr(prefix.size()));
}

}  // namespace larkspin::radio_playlist
