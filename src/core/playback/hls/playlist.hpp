#pragma once
// HLS playlists as plain data: the text of a fetched playlist turned into either a
// media playlist (segments to fetch) or a multivariant playlist (streams to choose
// from), and the choice of one stream. Pure functions; no network state.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

namespace larkspin::hls {

struct HlsSegment {
    std::string uri;  // the line exactly as written, trimmed
    double duration = 0.0;  // seconds
    std::uint64_t sequence = 0;  // media sequence number
    bool operator==(const HlsSegment&) const = default;
};

struct HlsVariant {
    std::optional<std::uint64_t> bandwidth;
    std::string uri;
    std::optional<std::string> codecs;  // the raw attribute value
    bool operator==(const HlsVariant&) const = default;
};

// A media playlist. A live playlist without segments yet is valid and empty.
struct Media {
    double target_duration = 6.0;  // seconds
    std::vector<HlsSegment> segments;
    bool ended = false;  // the playlist carried "#EXT-X-ENDLIST"
    bool operator==(const Media&) const = default;
};

// A multivariant playlist.
struct Master {
    std::vector<HlsVariant> variants;
    std::vector<std::string> audio_uris;  // the URI of every audio rendition
    bool operator==(const Master&) const = default;
};

using HlsPlaylist = std::variant<Media, Master>;

enum class HlsError : unsigned char { NotHls, Encrypted, FragmentedMp4, ByteRanges, NothingToPlay };

// The text a user sees for the refusal.
std::string_view error_text(HlsError error) noexcept;

// Whether a fetched body is an HLS playlist at all: after any byte-order marks and
// leading white space it begins with "#EXTM3U" and names an "#EXT-X-" tag somewhere.
bool is_hls_playlist(std::string_view text) noexcept;

// The playlist in `text`. Unknown tags and malformed numbers never fail the parse;
// encrypted, fragmented-MP4 and byte-range segments are refused, since none of them
// can be turned into a plain audio stream here.
tl::expected<HlsPlaylist, HlsError> parse_playlist(std::string_view text);

// One attribute of an attribute list (the text after a tag's colon), name compared
// without ASCII case. A quoted value is returned whole, commas included.
std::optional<std::string_view> attribute_value(std::string_view list, std::string_view name) noexcept;

// Whether the variant's codec list is missing or names audio codecs only.
bool is_audio_variant(const HlsVariant& variant);

// The URI to play from a multivariant playlist: its first audio rendition, else the
// audio-only variant of greatest bandwidth, else the variant of least bandwidth.
// None when it names neither variants nor renditions.
std::optional<std::string> pick_variant(const Master& master);

}  // namespace larkspin::hls
