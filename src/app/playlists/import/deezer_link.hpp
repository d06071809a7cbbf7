#pragma once
// What a Deezer playlist link the user pasted names: a playlist id, or a short
// link that must be followed to find one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/preferences/setting_table.hpp"

namespace larkspin::playlists::deezer_link {

// The short-link services' origins ("https://link.deezer.com"); a setting, so
// that tests can point them at a local server.
inline constexpr std::string_view kShortLinkOriginsKey = preferences::setting::deezer_short_link_origins.key;
inline constexpr std::string_view kDefaultShortLinkOrigins = "https://link.deezer.com,https://deezer.page.link";

struct ShortLink {
    std::string url;  // origin and path, without query or fragment
    bool operator==(const ShortLink&) const = default;
};
using Link = std::variant<std::uint64_t, ShortLink>;

// The origins of a comma-separated setting text, lower-cased, without a final "/".
std::vector<std::string> short_link_origins(std::string_view setting);

}  // namespace larkspin::playlists::deezer_link

namespace larkspin::deezer {

// A bare id (1 to 20 digits, not 0), a page address on the web site (an optional
// language segment before "playlist"), or a short link on one of `origins`; none
// for anything else. A host holding "@", or ":" (unless it is a short-link
// origin's host and port), is refused.
std::optional<playlists::deezer_link::Link> parse_playlist_reference(std::string_view link,
                                                                     const std::vector<std::string>& origins);

}  // namespace larkspin::deezer
