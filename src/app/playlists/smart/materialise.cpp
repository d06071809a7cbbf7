/*
 * Replaces a playlist's tracks with what its rules select now. The evaluation, the slow part, runs
 * before the write lock is taken, and its result is used if it still holds under the lock. Delete,
 * inserts and the playlist's stamp share one transaction, so readers on other connections see the
 * old list or the new one, not a partly filled one.
 */
#include "app/playlists/smart/materialise.hpp"

#include <utility>
#include <vector>

#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "core/db/write_lock.hpp"
#include "core/smart_playlists/custom/evaluate.hpp"

namespace larkspin::smart_playlists::custom {

namespace {

constexpr std::string_view kClearMembers = "DELETE FROM playlist_track WHERE playlist_id = ?";
constexpr std::string_view kInsertMember =
    "INSERT INTO playlist_track (playlist_id, track_id, position, added_at) VALUES (?, ?, ?, ?)";
constexpr std::string_view kStampPlaylist = "UPDATE playlist SET updated_at = ? WHERE id = ?";

}  // namespace

tl::expected<std::int64_t, DatabaseError> materialise(db::Pool& pool, std::int64_t playlist_id,
                                                      const CustomRules& rules) {
    const std::int64_t limit = rules.effective_limit();
    auto conn = pool.acquire();
    if (!conn) return tl::unexpected(conn.error());
    // Read before evaluating: a commit that lands between the two then shows as a changed version.
    // Read afterwards, it would hide that commit and stale tracks could be written.
    auto version = data_version(**conn);
    if (!version) return tl::unexpected(version.error());
    auto ids = evaluate(**conn, limit, rules, clock::now_ms());
    if (!ids) return tl::unexpected(ids.error());

    auto tx = write_lock::begin_write_on(std::move(*conn), "playlist");
    if (!tx) return tl::unexpected(tx.error());
    auto current = evaluation_still_current(**tx, rules, *version);
    if (!current) return tl::unexpected(current.error());
    if (!*current) {
        ids = evaluate(**tx, limit, rules, clock::now_ms());
        if (!ids) return tl::unexpected(ids.error());
    }

    if (auto cleared = (*tx)->execute(kClearMembers, playlist_id); !cleared) return tl::unexpected(cleared.error());
    // One time for the inserted rows and the playlist itself. Positions count from 0 in evaluation
    // order, and an empty result leaves an empty playlist and returns 0.
    const std::int64_t written_at = clock::now_ms();
    std::int64_t position = 0;
    for (const std::int64_t track_id : *ids) {
        auto stmt = (*tx)->bound(kInsertMember, playlist_id, track_id, position, written_at);
        if (!stmt) return tl::unexpected(stmt.error());
        if (auto done = (*stmt)->run(); !done) return tl::unexpected(done.error());
        ++position;
    }
    if (auto stamped = (*tx)->execute(kStampPlaylist, written_at, playlist_id); !stamped)
        return tl::unexpected(stamped.error());
    if (auto done = tx->commit(); !done) return tl::unexpected(done.error());
    return static_cast<std::int64_t>(ids->size());
}

}  // namespace larkspin::smart_playlists::custom
