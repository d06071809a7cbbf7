/*
 * Adds plays to the scrobble queue and tells whether a ListenBrainz account row exists. The two
 * functions are independent: queueing does not check for an account, so that decision is the
 * caller's.
 */
#include "app/scrobbler/enqueue.hpp"

#include "core/base/clock.hpp"
#include "core/logging/log.hpp"

namespace larkspin::scrobbler {
namespace {

constexpr std::string_view kEnqueueLogTarget = "larkspin_lib::scrobbler";
// A new row starts with no retries and no retry time. The five placeholders take provider, track,
// play time, listened time and creation time.
constexpr std::string_view kInsert =
    "INSERT INTO scrobble_queue (provider, track_id, played_at, listened_ms, retry_count, next_retry_at, "
    "last_error, created_at) VALUES (?, ?, ?, ?, 0, NULL, NULL, ?)";
// Looks only for the row and does not open the token, so a token that can no longer be opened
// still counts as connected here.
constexpr std::string_view kListenbrainzConnected =
    "SELECT EXISTS(SELECT 1 FROM auth_credential WHERE provider = 'listenbrainz')";

}  // namespace

tl::expected<void, DatabaseError> enqueue_scrobble(db::Pool& pool, std::string_view provider, std::int64_t track_id,
                                                   std::int64_t played_at, std::uint64_t listened_ms) {
    return pool.with_connection([&](db::SqliteConnection& conn) {
        // SQLite integers are signed 64-bit, hence the cast.
        return conn.execute(kInsert, provider, track_id, played_at, static_cast<std::int64_t>(listened_ms),
                            clock::now_ms());
    });
}

bool listenbrainz_connected(db::Pool& pool) {
    auto yes = pool.with_connection([](db::SqliteConnection& conn) -> tl::expected<bool, DatabaseError> {
        auto stmt = conn.cached(kListenbrainzConnected);
        if (!stmt) return tl::unexpected(stmt.error());
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        // EXISTS yields one row holding 0 or 1, so the value decides, not the presence of a row.
        return *row && (*stmt)->column_int64(0) != 0;
    });
    if (!yes) {
        log::warn(kEnqueueLogTarget, "ListenBrainz connection check failed", {{"e", yes.error().message}});
        return false;
    }
    return *yes;
}

}  // namespace larkspin::scrobbler
