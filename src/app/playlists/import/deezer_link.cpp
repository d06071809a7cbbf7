/*
 * Decides what a pasted text names: a playlist id, a short link still to be followed, or nothing.
 * parse_playlist_reference tries a bare number first, then an address on one of the short-link
 * origins, then a page of the Deezer site. The origins are expected in the form short_link_origins
 * gives them, without a final "/", because the path is joined to them with one.
 */
#include "app/playlists/import/deezer_link.hpp"

#include <charconv>

#include "core/base/strings.hpp"
#include "core/text/http_url.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::playlists::deezer_link {
namespace {

// Zero and numbers past 64 bits give none: 99999999999999999999 has the 20 digits allowed for a
// bare id but overflows from_chars.
std::optional<std::uint64_t> playlist_number(std::string_view text) {
    if (!base::is_ascii_digits(text)) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value == 0) return std::nullopt;
    return value;
}

// Empty pieces are kept: "playlist/42/" gives "playlist", "42" and "", and an empty path gives one
// empty piece.
std::vector<std::string_view> segments(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const auto cut = path.find('/', start);
        out.push_back(path.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start));
        if (cut == std::string_view::npos) return out;
        start = cut + 1;
    }
}

std::string_view authority_of(std::string_view origin) {
    const auto scheme = origin.find("://");
    return scheme == std::string_view::npos ? origin : origin.substr(scheme + 3);
}

}  // namespace

std::vector<std::string> short_link_origins(std::string_view setting) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= setting.size()) {
        const auto cut = setting.find(',', start);
        auto origin = text::trim_white_space(setting.substr(start, cut == std::string_view::npos ? std::string_view::npos
                                                                                                 : cut - start));
        while (origin.ends_with('/')) origin.remove_suffix(1);
        if (!origin.empty()) out.push_back(base::to_lower_ascii(origin));
        if (cut == std::string_view::npos) break;
        start = cut + 1;
    }
    return out;
}

}  // namespace larkspin::playlists::deezer_link

namespace larkspin::deezer {

using playlists::deezer_link::Link;
using playlists::deezer_link::ShortLink;

std::optional<Link> parse_playlist_reference(std::string_view link, const std::vector<std::string>& origins) {
    using namespace playlists::deezer_link;
    const std::string_view trimmed = text::trim_white_space(link);
    if (trimmed.size() <= 20 && base::is_ascii_digits(trimmed))
        if (auto id = playlist_number(trimmed)) return Link{*id};

    // A short link's origin may carry a port; a playlist address may not.
    const auto address = text::split_http_link(trimmed);
    if (!address) return std::nullopt;
    for (const auto& origin : origins)
        if (authority_of(origin) == address->host) {
            if (address->path.empty()) return std::nullopt;
            // The address is rebuilt on the configured origin, so its scheme is used and not the
            // one the user typed.
            return Link{ShortLink{origin + "/" + address->path}};
        }
    if (address->host != "deezer.com" && address->host != "www.deezer.com") return std::nullopt;
    const auto parts = segments(address->path);
    std::optional<std::uint64_t> id;
    // "playlist/42" has its id in the second piece, "fr/playlist/42" in the third. Later pieces
    // are ignored, and what stands before "playlist" in the longer form is not checked.
    if (parts.size() > 1 && parts[0] == "playlist") {
        id = playlist_number(parts[1]);
    } else if (parts.size() > 2 && parts[1] == "playlist") {
        id = playlist_number(parts[2]);
    }
    if (!id) return std::nullopt;
    return Link{*id};
}

}  // namespace larkspin::deezer
