#pragma once
// Station playlists (PLS and M3U documents) read into the stream addresses they
// name. The addresses are not judged here: which schemes may be played is the
// caller's concern.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "core/wire/describe.hpp"

namespace larkspin::radio_playlist {

struct PlaylistFileEntry {
    std::string url;  // the line or value as written, trimmed
    std::optional<std::string> title;
    bool operator==(const PlaylistFileEntry&) const = default;
};

// The interface's form of one entry: {"url":…,"title":… or null}.
constexpr auto describe(wire::Tag<PlaylistFileEntry>) {
    using T = PlaylistFileEntry;
    return wire::record<T>("PlaylistFileEntry", wire::field("url", &T::url), wire::field("title", &T::title));
}

enum class RadioPlaylistError : unsigned char {
    HlsNotStation,  // an HLS playlist is a stream of its own, not a list of stations
    NoStream,
};

// The text a user sees for the refusal.
std::string_view error_text(RadioPlaylistError error) noexcept;

// The streams of a PLS document (first line "[playlist]") in the order of their
// numbers, or of an M3U document in line order; never an empty list.
tl::expected<std::vector<PlaylistFileEntry>, RadioPlaylistError> parse(std::string_view document);

// Whether the address ends, ASCII case ignored, in ".m3u", ".m3u8" or ".pls" (an
// address with a query after the name does not).
bool looks_like_playlist_url(std::string_view address) noexcept;

// N when `key` is `prefix` (ASCII case ignored) followed by an unsigned decimal
// number (an optional "+", then digits only), as in File1 or TITLE02.
std::optional<std::uint32_t> numbered_key(std::string_view key, std::string_view prefix) noexcept;

}  // namespace larkspin::radio_playlist
