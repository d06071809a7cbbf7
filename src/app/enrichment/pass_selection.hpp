#pragma once
// What the background pass reads: the applied albums to refill, the pending
// albums and artists in keyset pages by id (no decision yet, or a no-match
// decision older than the cut-off), a pending album with its available tracks,
// and the applied albums still waiting for a cover. Reads only, on the
// caller's connection. Blocking.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/db/sqlite.hpp"
#include "core/enrichment/release_summary.hpp"

namespace larkspin::enrichment::engine {

// A no-match decision this old is looked up again.
inline constexpr std::int64_t kNoMatchRetryMs = 2'592'000'000;  // 30 days
inline constexpr std::int64_t kPageSize = 20;

struct CoverCandidate {
    std::int64_t album_id = 0;
    std::string release_mbid;
    std::optional<std::string> release_group_mbid;
    bool has_front_cover = false;
};

struct PendingArtist {
    std::int64_t id = 0;
    std::string name;
};

tl::expected<std::vector<std::int64_t>, DatabaseError> applied_album_ids(db::SqliteConnection& conn);

tl::expected<std::int64_t, DatabaseError> count_pending_albums(db::SqliteConnection& conn, std::int64_t cutoff_ms);
tl::expected<std::int64_t, DatabaseError> count_pending_artists(db::SqliteConnection& conn, std::int64_t cutoff_ms);

// At most kPageSize ids above `after`, ascending.
tl::expected<std::vector<std::int64_t>, DatabaseError> pending_album_page(db::SqliteConnection& conn,
                                                                         std::int64_t cutoff_ms, std::int64_t after);
tl::expected<std::vector<PendingArtist>, DatabaseError> pending_artist_page(db::SqliteConnection& conn,
                                                                           std::int64_t cutoff_ms, std::int64_t after);

// The album's title and artist text (its own, else its artist's name) with its
// available tracks by disc, number (missing ones last) and path; none when the
// album row is gone.
tl::expected<std::optional<PendingAlbum>, DatabaseError> load_pending_album(db::SqliteConnection& conn,
                                                                           std::int64_t album_id);

tl::expected<std::vector<CoverCandidate>, DatabaseError> cover_candidates(db::SqliteConnection& conn);

}  // namespace larkspin::enrichment::engine
