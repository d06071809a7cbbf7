#pragma once
// LRCLIB's answers. The search and lookup-by-id answers as the lyrics search
// reads them: a search hit keeps its id as whatever JSON value the service sent
// (a number or a text is usable), the lyrics are texts or absent. The lookup by
// artist and title as the fetch reads it, with the instrumental flag.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "core/wire/describe.hpp"
#include "core/wire/value.hpp"

namespace larkspin::lyrics_search {

struct SearchTrack {
    wire::Value id;
    std::string track_name;
    std::string artist_name;
    std::optional<std::string> synced_lyrics;
    bool operator==(const SearchTrack&) const = default;
};
constexpr auto describe(wire::Tag<SearchTrack>) {
    return wire::record<SearchTrack>("SearchTrack", wire::field("id", &SearchTrack::id),
                                     wire::field("trackName", &SearchTrack::track_name),
                                     wire::field("artistName", &SearchTrack::artist_name),
                                     wire::field("syncedLyrics", &SearchTrack::synced_lyrics));
}

struct GetTrack {
    std::optional<std::string> synced_lyrics;
    std::optional<std::string> plain_lyrics;
    bool operator==(const GetTrack&) const = default;
};
constexpr auto describe(wire::Tag<GetTrack>) {
    return wire::record<GetTrack>("GetTrack", wire::field("syncedLyrics", &GetTrack::synced_lyrics),
                                  wire::field("plainLyrics", &GetTrack::plain_lyrics));
}

// LRCLIB's answer for one track looked up by artist and title: plain lyrics,
// LRC-timed lyrics, and whether the track is known as instrumental. Every member
// may be absent or null.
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

// The search answer: one JSON array of hits. The first bad hit fails the whole
// answer with the JSON reader's text.
tl::expected<std::vector<SearchTrack>, std::string> read_search_tracks(std::string_view text);
tl::expected<GetTrack, std::string> read_get_track(std::string_view text);

}  // namespace larkspin::lyrics_search
