#pragma once
// LRCLIB's answer for one track: plain lyrics, LRC-timed lyrics, and whether
// the track is known as instrumental. Every member may be absent or null.
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/wire/describe.hpp"

namespace larkspin::metadata {

struct LrclibResponse {
    std::optional<bool> instrumental;
    std::optional<std::string> plain_lyrics;
    std::optional<std::string> synced_lyrics;
    bool operator==(const LrclibResponse&) const = default;
    static tl::expected<LrclibResponse, std::string> from_json(std::string_view text);
};
constexpr auto describe(wire::Tag<LrclibResponse>) {
    return wire::record<LrclibResponse>("LrclibResponse", wire::field("instrumental", &LrclibResponse::instrumental),
                                        wire::field("plainLyrics", &LrclibResponse::plain_lyrics),
                                        wire::field("syncedLyrics", &LrclibResponse::synced_lyrics));
}

}  // namespace larkspin::metadata
