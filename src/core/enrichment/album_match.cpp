/*
 * Rates a library album against a release by pairing tracks and blending the result with artist
 * and title similarity. match_album computes the similarities and pairs first, then the counts and
 * score, and the tier last because album_tier reads those fields. build_album_proposal converts
 * both sides to the matcher's form, runs match_album and copies its figures next to the release
 * data. score_candidate is a separate, lighter estimate that compares names and a track count
 * without pairing tracks.
 */
#include "core/enrichment/album_match.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>

#include "core/base/strings.hpp"
#include "core/enrichment/title_match.hpp"
#include "core/text/name_match.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::enrichment {
namespace {

// The three weights add up to 1, so a pair's score reads directly against kMinPairScore and
// kConfidentPair.
constexpr double kTitleWeight = 0.6;
constexpr double kDurationWeight = 0.25;
constexpr double kPositionWeight = 0.15;
constexpr double kDurationSpanMs = 10'000;
constexpr double kConfidentSimilarity = 0.9;
constexpr double kReviewScore = 0.6;
constexpr double kCandidateTrackWeight = 0.2;
constexpr double kCandidateLongerRelease = 0.7;

// An unknown duration earns half the weight, 0.125, so missing data neither confirms nor rules out
// a pair. Otherwise the part falls linearly: 2500 ms apart gives 0.25 * 0.75 = 0.1875, and 10 s or
// more gives 0.
double duration_part(const MatcherTrack& a, const MatcherTrack& b) {
    if (!a.duration_ms || !b.duration_ms) return kDurationWeight / 2;
    const double apart = double(std::llabs(*a.duration_ms - *b.duration_ms));
    return kDurationWeight * std::clamp(1.0 - apart / kDurationSpanMs, 0.0, 1.0);
}

// A missing track number is neutral at 0.075, while differing numbers earn nothing. Discs count
// only when both are known, so a library track without a disc number can still earn the full part.
double position_part(const MatcherTrack& a, const MatcherTrack& b) {
    if (!a.number || !b.number) return kPositionWeight / 2;
    if (*a.number != *b.number) return 0;
    if (a.disc && b.disc && *a.disc != *b.disc) return 0;
    return kPositionWeight;
}

// A title similarity of 1 with no durations or numbers scores 0.6 + 0.125 + 0.075 = 0.8, which is
// enough to pair but stays weak.
double pair_score(const MatcherTrack& a, const MatcherTrack& b) {
    const double score =
        kTitleWeight * album_match::text_similarity(a.title, b.title) + duration_part(a, b) + position_part(a, b);
    return std::clamp(score, 0.0, 1.0);
}

MatchTier album_tier(const AlbumMatch& m) {
    if (m.paired_count == 0 || m.local_count == 0) return MatchTier::NoMatch;
    // A high score alone never gives Confident: each library track must have a pair that is not
    // weak, and both names must be close. Extra tracks on the release do not prevent it.
    if (m.paired_count == m.local_count && m.title_similarity >= kConfidentSimilarity &&
        m.artist_similarity >= kConfidentSimilarity && m.confident_count == m.local_count)
        return MatchTier::Confident;
    return m.score >= kReviewScore ? MatchTier::Review : MatchTier::NoMatch;
}

}  // namespace

namespace matching {

double artist_similarity(const MatcherAlbum& local, const MatcherAlbum& release) {
    if (!local.artist || !release.artist) return 0.5;
    // A name that normalizes to nothing holds no evidence, so it is treated like a missing one.
    if (name_match::normalize_name(*local.artist).empty() ||
        name_match::normalize_name(*release.artist).empty())
        return 0.5;
    if (::larkspin::name_match::names_match(*local.artist, *release.artist)) return 1.0;
    for (const auto& mine : local.artists)
        for (const auto& theirs : release.artists)
            if (::larkspin::name_match::names_match(mine, theirs)) return 0.95;
    // The 0.85 cap lies below kConfidentSimilarity, so a merely similar artist text can lead to
    // review but not to Confident.
    return std::min(album_match::text_similarity(*local.artist, *release.artist), 0.85);
}

double score_candidate(const MatcherAlbum& local, std::string_view title, std::string_view artist,
                       std::optional<std::int64_t> track_count) {
    MatcherAlbum candidate;
    candidate.title = std::string(title);
    candidate.artist = std::string(artist);
    // The whole credit text becomes one name and is not split, so a joint credit matches a single
    // library name only if names_match accepts it.
    candidate.artists = {std::string(artist)};
    const double library_tracks = double(local.tracks.size());
    // An absent, zero or negative count keeps this neutral 0.1.
    double track_part = kCandidateTrackWeight / 2;
    if (track_count && *track_count > 0) {
        const double count = double(*track_count);
        // For a library album of 10 tracks, a count of 10 gives 0.2, 12 gives 0.14 and 8 gives 0.2
        // * 0.8 = 0.16. The last branch cannot divide by zero, because there the library count is
        // larger than a positive count.
        if (count == library_tracks)
            track_part = kCandidateTrackWeight;
        else if (count > library_tracks)
            track_part = kCandidateTrackWeight * kCandidateLongerRelease;
        else
            track_part = kCandidateTrackWeight * std::max(0.0, 1.0 - (library_tracks - count) / library_tracks);
    }
    return 0.45 * title_similarity(local.title, title) + 0.35 * artist_similarity(local, candidate) + track_part;
}

}  // namespace matching

namespace album_match {

std::vector<TrackPair> score_track_pairs(const std::vector<MatcherTrack>& local,
                                         const std::vector<MatcherTrack>& release) {
    std::vector<std::tuple<double, std::size_t, std::size_t>> candidates;
    for (std::size_t i = 0; i < local.size(); ++i)
        for (std::size_t j = 0; j < release.size(); ++j)
            if (const double score = pair_score(local[i], release[j]); score >= kMinPairScore)
                candidates.emplace_back(score, i, j);
    // Equal scores are ordered by local and then release index, which makes the greedy choice
    // below repeatable, since std::sort does not keep the order of equal elements.
    std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) > std::get<0>(b);
        return std::tie(std::get<1>(a), std::get<2>(a)) < std::tie(std::get<1>(b), std::get<2>(b));
    });
    std::vector<bool> local_taken(local.size()), release_taken(release.size());
    std::vector<TrackPair> pairs;
    // If local 0 scores 0.9 with release 0 and 0.8 with release 1, but local 1 scores 0.95 with
    // release 0, local 1 takes release 0 and local 0 falls back to release 1.
    for (const auto& [score, i, j] : candidates) {
        if (local_taken[i] || release_taken[j]) continue;
        local_taken[i] = release_taken[j] = true;
        pairs.push_back({i, j, score, score < kConfidentPair});
    }
    std::sort(pairs.begin(), pairs.end(),
              [](const TrackPair& a, const TrackPair& b) { return a.local_index < b.local_index; });
    return pairs;
}

AlbumMatch match_album(const MatcherAlbum& local, const MatcherAlbum& release) {
    AlbumMatch m;
    m.title_similarity = matching::title_similarity(local.title, release.title);
    m.artist_similarity = matching::artist_similarity(local, release);
    m.pairs = score_track_pairs(local.tracks, release.tracks);
    m.local_count = local.tracks.size();
    m.release_count = release.tracks.size();
    m.paired_count = m.pairs.size();
    m.confident_count = std::size_t(std::count_if(m.pairs.begin(), m.pairs.end(), [](const TrackPair& p) { return !p.weak; }));
    if (!m.pairs.empty() && m.local_count > 0) {
        double sum = 0;
        for (const auto& pair : m.pairs) sum += pair.score;
        // Dividing by the library tracks rather than the pairs counts unpaired tracks as 0: 8 of
        // 10 tracks paired at 0.9 each give 0.72.
        m.track_score = sum / double(m.local_count);
    }
    // A track score of 0.72 with both similarities at 1 gives 0.36 + 0.2 + 0.3 = 0.86.
    m.score = std::clamp(0.5 * m.track_score + 0.2 * m.artist_similarity + 0.3 * m.title_similarity, 0.0, 1.0);
    m.tier = album_tier(m);
    return m;
}

MatcherAlbum to_match_album(const PendingAlbum& album) {
    MatcherAlbum side;
    side.title = album.title;
    side.artist = album.artist;
    if (album.artist) {
        // An artist text of "A; B, C" yields the names A, B and C, and blank pieces are dropped.
        // The unsplit text stays in side.artist for the whole-name comparison.
        for (const auto piece : base::split(*album.artist, "; "))
            for (const auto name : base::split(piece, ", "))
                if (auto trimmed = text::trim_white_space(name); !trimmed.empty()) side.artists.emplace_back(trimmed);
    }
    // Each track is kept in its order, so a pair's local_index also indexes album.tracks.
    for (const auto& track : album.tracks)
        side.tracks.push_back({track.duration_ms, track.track_number, track.disc_number, track.title});
    return side;
}

AlbumProposal build_album_proposal(const PendingAlbum& album, const mb::Release& release, bool strict) {
    const auto tracks = musicbrainz::release_tracks(release);
    const auto match = match_album(to_match_album(album), musicbrainz::release_summary(release));
    AlbumProposal proposal;
    // Strict mode looks only at whether each library track found a pair, weak ones included, and
    // ignores the similarities and the score. An album without tracks goes to review.
    if (strict)
        proposal.tier = match.local_count > 0 && match.paired_count == match.local_count ? MatchTier::Confident
                                                                                          : MatchTier::Review;
    else
        proposal.tier = match.tier;
    proposal.recordings = musicbrainz::collect_track_credits(match.pairs, tracks, album);
    proposal.summary = musicbrainz::album_summary(release);
    proposal.credited_artists = musicbrainz::credited_artists(release.artist_credit);
    proposal.title_similarity = match.title_similarity;
    proposal.artist_similarity = match.artist_similarity;
    proposal.track_score = match.track_score;
    proposal.local_count = match.local_count;
    proposal.release_count = match.release_count;
    proposal.paired_count = match.paired_count;
    proposal.confident_count = match.confident_count;
    proposal.score = match.score;
    proposal.strict = strict;
    return proposal;
}

}  // namespace album_match
}  // namespace larkspin::enrichment
