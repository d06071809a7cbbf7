#pragma once
// The companion server's answer to GET "/api/v2/tracks/{id}/lyrics": the lyric
// versions it holds for a track, each a list of lines with or without start
// times. No field is required: a missing key (or an array that ends early) takes
// its default, so an empty object or array reads as no versions.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include <tl/expected.hpp>

#include "core/wire/describe.hpp"

namespace larkspin::lyrics {

struct LyricsLineDto {
    std::optional<std::int64_t> start;  // milliseconds; null reads as absent
    std::string value;
    bool operator==(const LyricsLineDto&) const = default;
};

struct StructuredLyricsDto {
    bool synced = false;
    std::vector<LyricsLineDto> line;
    bool operator==(const StructuredLyricsDto&) const = default;
};

struct LyricsListDto {
    std::vector<StructuredLyricsDto> structured_lyrics;
    bool operator==(const LyricsListDto&) const = default;
    // The whole text as one LyricsListDto; white space only may follow.
    static tl::expected<LyricsListDto, std::string> from_json(std::string_view text);
};

constexpr auto describe(wire::Tag<LyricsLineDto>) {
    using L = LyricsLineDto;
    return wire::record<L>("LyricsLineDto", wire::field("start", &L::start).default_init(),
                           wire::field("value", &L::value).default_init());
}

constexpr auto describe(wire::Tag<StructuredLyricsDto>) {
    using S = StructuredLyricsDto;
    return wire::record<S>("StructuredLyricsDto", wire::field("synced", &S::synced).default_init(),
                           wire::field("line", &S::line).default_init());
}

constexpr auto describe(wire::Tag<LyricsListDto>) {
    using D = LyricsListDto;
    return wire::record<D>("LyricsListDto", wire::field("structuredLyrics", &D::structured_lyrics).default_init());
}

}  // namespace larkspin::lyrics
