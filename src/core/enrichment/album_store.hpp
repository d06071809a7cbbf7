#pragma once
// Writing an album decision: the decision row with its evidence, and for an
// applied one the track pairings, the credits, the fills of empty years, release
// date and genres, and the artist proposals for the album's library artists.
// Runs on the caller's connection inside its write transaction, which commits
// the whole step or nothing; the first failing statement's error is answered
// unchanged. Only empty values are filled (SQL "IS NULL"). Blocking.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/db/sqlite.hpp"
#include "core/enrichment/album_match.hpp"
#include "core/enrichment/decision_status.hpp"

namespace larkspin::enrichment {

// What an applied album decision may fill; read from the profile settings.
struct FillPolicy {
    bool genres = true;
    bool dates = true;  // the album year and release date, and the track years
    bool covers = true;
    bool credits = true;
};
using FillOptions = FillPolicy;

// What one filling wrote; all zero unless the decision is applied.
struct AlbumFillSummary {
    std::uint64_t tracks_year_filled = 0;
    std::uint64_t tracks_genre_filled = 0;
    bool album_year_filled = false;
    bool release_date_filled = false;
    bool needs_cover = false;  // only looked at with the covers switch on
    bool operator==(const AlbumFillSummary&) const = default;
};
using FillOutcome = AlbumFillSummary;

// The release chosen for an album, as the store step takes it: the release's
// summary, the library tracks paired with its recordings and its credited
// artists.
struct ReleaseCandidate {
    AlbumSummary summary;
    std::vector<TrackPairing> tracks;
    std::vector<ReleaseArtistCredit> artist_credits;
};

// The candidate a proposal describes.
ReleaseCandidate release_candidate(const AlbumProposal& proposal);

// The artist half of a proposal.
struct ArtistProposal {
    std::string mbid;
    std::string name;
    std::optional<std::string> disambiguation;
    std::optional<std::string> kind;
    std::optional<std::string> country;
    double score = 0;
    std::int64_t album_evidence = 1;
};

// MusicBrainz's artist that stands for various artists; it never names anyone's
// artist.
inline constexpr std::string_view kVariousArtistsMbid = "89ad4ac3-39f7-470e-963a-56509c546377";
inline constexpr std::string_view kVariousArtistsName = "Various Artists";

namespace enrichment_store {

// Writes the decision (undoing an applied predecessor first, clearing the old
// track rows), then, for an applied one, the pairings and credits and the fills.
tl::expected<AlbumFillSummary, DatabaseError> save_album_match(db::SqliteConnection& conn, std::int64_t album_id,
                                                               DecisionStatus status, double score,
                                                               const ReleaseCandidate& candidate,
                                                               const FillPolicy& fills, std::int64_t now_ms);

// Fills the library's empty values from the album's applied decision.
tl::expected<AlbumFillSummary, DatabaseError> apply_album_fills(db::SqliteConnection& conn, std::int64_t album_id,
                                                                const FillPolicy& fills);

// Whether the album's decision could fill something now.
tl::expected<bool, DatabaseError> has_fillable_gaps(db::SqliteConnection& conn, std::int64_t album_id, bool dates,
                                                    bool genres);

// After a scan emptied values: fills them again (never the cover); true when
// anything was written. One query when there is no gap.
tl::expected<bool, DatabaseError> refill_album(db::SqliteConnection& conn, std::int64_t album_id,
                                               const FillPolicy& fills);

// The album's own artist and the main artists of its tracks, by id.
tl::expected<std::vector<std::pair<std::int64_t, std::string>>, DatabaseError> album_artists(
    db::SqliteConnection& conn, std::int64_t album_id);

// Inserts or updates the artist's review proposal; applied and rejected
// decisions stay, and a review for another MusicBrainz artist stays unless the
// new one has more evidence. Evidence for the same artist adds up.
tl::expected<void, DatabaseError> propose_artist_match(db::SqliteConnection& conn, const ArtistProposal& proposal,
                                                       std::int64_t artist_id, std::int64_t now_ms);

// The names of a stored genres text; none unless it is a JSON array of strings.
std::optional<std::vector<std::string>> parse_genre_list(const std::optional<std::string>& text);

}  // namespace enrichment_store

namespace engine {

// One album's decision: saved, then for an applied one the artist proposals.
tl::expected<AlbumFillSummary, DatabaseError> store_album_match(db::SqliteConnection& conn, std::int64_t album_id,
                                                                DecisionStatus status, double score,
                                                                const ReleaseCandidate& candidate,
                                                                const FillPolicy& fills, std::int64_t now_ms);

// store_album_match of a proposal's candidate with its overall score.
tl::expected<AlbumFillSummary, DatabaseError> store_album_outcome(db::SqliteConnection& conn, std::int64_t album_id,
                                                                  const AlbumProposal& proposal, DecisionStatus status,
                                                                  const FillPolicy& fills, std::int64_t now_ms);

// Every credited artist of an applied release against every library artist of
// the album; each matching name gets a proposal.
tl::expected<void, DatabaseError> propose_album_artists(db::SqliteConnection& conn, std::int64_t album_id,
                                                        double score, const std::vector<ReleaseArtistCredit>& credits,
                                                        std::int64_t now_ms);

// The artist lookup's outcome: a proposal, or no match.
tl::expected<void, DatabaseError> store_artist_outcome(db::SqliteConnection& conn, std::int64_t artist_id,
                                                       std::int64_t now_ms,
                                                       const std::optional<ArtistProposal>& proposal);

}  // namespace engine
}  // namespace larkspin::enrichment
