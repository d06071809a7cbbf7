#pragma once
// The read side of the enrichment store for the review screen: the decisions of
// one status with the local evidence beside them, their counts, a track's
// credits and an artist's accepted MusicBrainz record. Reads only; one statement
// each on the caller's connection. Blocking.
#include <cstdint>
#include <optional>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/db/sqlite.hpp"
#include "core/enrichment/artist_info.hpp"
#include "core/enrichment/decision_records.hpp"
#include "core/enrichment/decision_status.hpp"

namespace larkspin::enrichment {

// The most decisions one listing answers.
inline constexpr std::int64_t kDecisionListLimit = 5000;

namespace enrichment_store {

// Newest first, equal times by album id; decisions whose album is gone are left out.
tl::expected<std::vector<AlbumMatchRow>, DatabaseError> album_decisions(db::SqliteConnection& conn,
                                                                       DecisionStatus status, std::int64_t limit);

// Most album evidence first, then the higher score (none last), then the local name.
tl::expected<std::vector<ArtistMatchRow>, DatabaseError> artist_decisions(db::SqliteConnection& conn,
                                                                         DecisionStatus status, std::int64_t limit);

// The eight counts; a status text other than the first three counts as no match.
tl::expected<EnrichmentStats, DatabaseError> status_counts(db::SqliteConnection& conn);

// In stored position, then role, then name; none for a track never filled.
tl::expected<std::vector<TrackCreditRow>, DatabaseError> track_credits(db::SqliteConnection& conn,
                                                                      std::int64_t track_id);

// The artist's record only while its decision is applied.
tl::expected<std::optional<MusicBrainzArtistInfo>, DatabaseError> applied_artist(db::SqliteConnection& conn,
                                                                                std::int64_t artist_id);

}  // namespace enrichment_store
}  // namespace larkspin::enrichment
