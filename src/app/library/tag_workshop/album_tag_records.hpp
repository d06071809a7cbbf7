/*
 * Plain value records for the two steps of choosing a source: first the hits, then the proposals
 * for the chosen one. Proposals nest a list of tracks, each holding the same snapshot type twice,
 * so present and offered values can be compared field by field. The describe overloads give each
 * type its wire names.
 */
#pragma once
// The answers of the Deezer tag source commands: the Deezer albums offered as a
// source, and for each local track of the album its present values beside the
// ones the chosen Deezer album offers. Written only; every key always present.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/wire/describe.hpp"

namespace larkspin::tag_workshop {

struct AlbumSourceHit {
    std::int64_t deezer_id = 0;
    std::string title;
    std::optional<std::string> artist;
    // Empty when the search hit carried no count, which is different from a count of 0.
    std::optional<std::int64_t> track_count;
    std::optional<std::int64_t> year;
    std::optional<std::string> cover_url;
    bool operator==(const AlbumSourceHit&) const = default;
};

// An empty field means that the side has no value for it, not that the value should be cleared.
struct TagSnapshot {
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::optional<std::int64_t> year;
    std::optional<std::int64_t> track_number;
    bool operator==(const TagSnapshot&) const = default;
};

// Decided by comparing the pair's score with a fixed threshold; a score equal to it is Confident.
enum class MatchConfidence : std::uint8_t { Confident, Doubtful };

struct ProposalTrack {
    std::int64_t track_id = 0;
    std::string file_name;
    TagSnapshot current;
    // This, the score and the confidence are filled together when the track was paired with a
    // remote one, and all stay empty otherwise.
    std::optional<TagSnapshot> fetched;
    std::optional<double> score;
    std::optional<MatchConfidence> confidence;
    bool operator==(const ProposalTrack&) const = default;
};

struct AlbumTagProposals {
    std::int64_t album_id = 0;
    std::int64_t deezer_id = 0;
    // Holds every local track that was read, paired or not, in disc and track order.
    std::vector<ProposalTrack> tracks;
    // Titles of the remote tracks that no local track was paired with, in listing order.
    std::vector<std::string> unmatched_remote;
    bool operator==(const AlbumTagProposals&) const = default;
};

constexpr auto describe(wire::Tag<AlbumSourceHit>) {
    using T = AlbumSourceHit;
    return wire::record<T>("AlbumSourceHit", wire::field("deezer_id", &T::deezer_id),
                           wire::field("title", &T::title), wire::field("artist", &T::artist),
                           wire::field("track_count", &T::track_count), wire::field("year", &T::year),
                           wire::field("cover_url", &T::cover_url));
}
constexpr auto describe(wire::Tag<TagSnapshot>) {
    using T = TagSnapshot;
    return wire::record<T>("TagSnapshot", wire::field("title", &T::title), wire::field("artist", &T::artist),
                           wire::field("album", &T::album), wire::field("year", &T::year),
                           wire::field("track_number", &T::track_number));
}
constexpr auto describe(wire::Tag<MatchConfidence>) {
    // The interface sees these words, not the numbers, so a new enumerator needs its own word
    // here.
    return wire::enumeration<MatchConfidence>(
        "MatchConfidence", {{MatchConfidence::Confident, "confident"}, {MatchConfidence::Doubtful, "doubtful"}});
}
constexpr auto describe(wire::Tag<ProposalTrack>) {
    using T = ProposalTrack;
    return wire::record<T>("ProposalTrack", wire::field("track_id", &T::track_id),
                           wire::field("file_name", &T::file_name), wire::field("current", &T::current),
                           wire::field("fetched", &T::fetched), wire::field("score", &T::score),
                           wire::field("confidence", &T::confidence));
}
constexpr auto describe(wire::Tag<AlbumTagProposals>) {
    using T = AlbumTagProposals;
    return wire::record<T>("AlbumTagProposals", wire::field("album_id", &T::album_id),
                           wire::field("deezer_id", &T::deezer_id), wire::field("tracks", &T::tracks),
                           wire::field("unmatched_remote", &T::unmatched_remote));
}

}  // namespace larkspin::tag_workshop
