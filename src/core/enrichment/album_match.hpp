#pragma once
// How well a library album matches a MusicBrainz release: the pairing of their
// tracks, the album score with its confidence tier, the light pre-score of a
// search hit, and the proposal the enrichment store keeps. Nothing here touches
// the network or the database; any thread.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/enrichment/release_summary.hpp"

namespace larkspin::enrichment {

// The confidence of a match, best first.
enum class MatchTier : std::uint8_t { Confident = 0, Review = 1, NoMatch = 2 };

// Pairs score at least this much; below kConfidentPair they are weak.
inline constexpr double kMinPairScore = 0.55;
inline constexpr double kConfidentPair = 0.85;

struct AlbumMatch {
    std::vector<TrackPair> pairs;  // by local index
    double title_similarity = 0;
    double artist_similarity = 0;
    double track_score = 0;  // summed pair scores over the library tracks
    std::size_t local_count = 0;
    std::size_t release_count = 0;
    std::size_t paired_count = 0;
    std::size_t confident_count = 0;
    double score = 0;
    MatchTier tier = MatchTier::NoMatch;
};

// What the enrichment store keeps of a match with one release.
struct AlbumProposal {
    AlbumSummary summary;
    std::vector<TrackPairing> recordings;
    std::vector<ReleaseArtistCredit> credited_artists;
    double title_similarity = 0;
    double artist_similarity = 0;
    double track_score = 0;
    std::size_t local_count = 0;
    std::size_t release_count = 0;
    std::size_t paired_count = 0;
    std::size_t confident_count = 0;
    double score = 0;
    bool strict = false;  // the release was named by the album's own tags
    MatchTier tier = MatchTier::NoMatch;
};

namespace matching {

// 0.5 without artist texts; 1 for the same artist; 0.95 when any single names
// match; else the text similarity, at most 0.85.
double artist_similarity(const MatcherAlbum& local, const MatcherAlbum& release);

// The pre-score of a search hit from its title, artist-credit text and
// announced track count, before any release is looked up.
double score_candidate(const MatcherAlbum& local, std::string_view title, std::string_view artist,
                       std::optional<std::int64_t> track_count);

}  // namespace matching

namespace album_match {

// Every library track against every release track; greedy one-to-one over the
// candidates scoring kMinPairScore or more, best first.
std::vector<TrackPair> score_track_pairs(const std::vector<MatcherTrack>& local,
                                         const std::vector<MatcherTrack>& release);

AlbumMatch match_album(const MatcherAlbum& local, const MatcherAlbum& release);

// The library side: the artist text split at "; " and ", " into names.
MatcherAlbum to_match_album(const PendingAlbum& album);

// A strict proposal (the album's tags named the release) is confident when every
// library track pairs, else up for review, never "no match".
AlbumProposal build_album_proposal(const PendingAlbum& album, const mb::Release& release, bool strict);

}  // namespace album_match
}  // namespace larkspin::enrichment
