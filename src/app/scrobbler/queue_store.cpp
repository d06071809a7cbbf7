#include "app/scrobbler/queue_store.hpp"

#include <algorithm>

#include "app/scrobbler/track_artists.hpp"
#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "core/db/sqlite.hpp"
#include "core/logging/log.hpp"

namespace larkspin::scrobbler {
namespace {

constexpr std::string_view kQueueLogTarget = "larkspin_lib::scrobbler";
constexpr std::int64_t kFirstRetryMs = 60'000;
constexpr std::int64_t kLongestRetryShift = 9;

constexpr std::string_view kLoadDue =
    "SELECT q.id, q.track_id, t.title, (SELECT GROUP_CONCAT(name, char(31)) FROM ( SELECT ar.name FROM track_artist "
    "ta JOIN artist ar ON ar.id = ta.artist_id WHERE ta.track_id = t.id ORDER BY ta.position )) AS artist_names, "
    "al.title AS album_title, t.track_number, t.duration_ms, q.played_at, q.retry_count FROM scrobble_queue q JOIN "
    "track t ON t.id = q.track_id LEFT JOIN album al ON al.id = t.album_id WHERE q.provider = ? AND q.retry_count < "
    "10 AND (q.next_retry_at IS NULL OR q.next_retry_at <= ?) ORDER BY q.id LIMIT ?";
constexpr std::string_view kDeleteQueued = "DELETE FROM scrobble_queue WHERE id = ?";
constexpr std::string_view kDeletePoisonedHead = "DELETE FROM scrobble_queue WHERE id IN (";
constexpr std::string_view kBumpRetry =
    "UPDATE scrobble_queue SET retry_count = ?, next_retry_at = ?, last_error = ? WHERE id = ?";
constexpr std::string_view kDropLastfmCredential = "DELETE FROM auth_credential WHERE provider = 'lastfm'";
constexpr std::string_view kDropLastfmQueue = "DELETE FROM scrobble_queue WHERE provider = 'lastfm'";

std::optional<std::int64_t> positive(const db::SqliteStatement& row, int column) {
    if (row.column_is_null(column) || row.column_int64(column) <= 0) return std::nullopt;
    return row.column_int64(column);
}

ScrobbleItem item_of(const db::SqliteStatement& row, std::vector<std::string> names) {
    ScrobbleItem item;
    item.id = row.column_int64(0);
    item.track_id = row.column_int64(1);
    item.title = row.column_text(2).value_or("");
    item.artist = names.front();
    item.artist_names = std::move(names);
    if (auto album = row.column_text(4); album && !album->empty()) item.album = std::move(*album);
    item.track_number = positive(row, 5);
    if (auto duration_ms = positive(row, 6)) item.duration_secs = *duration_ms / 1000;
    item.played_at_secs = row.column_int64(7) / 1000;
    item.retry_count = row.column_int64(8);
    return item;
}

}  // namespace

tl::expected<DueRows, DatabaseError> load_due(db::Pool& pool, std::string_view provider) {
    return pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<DueRows, DatabaseError> {
        auto stmt = conn.bound(kLoadDue, provider, clock::now_ms(), kDueBatch);
        if (!stmt) return tl::unexpected(stmt.error());
        DueRows due;
        for (;;) {
            auto more = (*stmt)->step();
            if (!more) return tl::unexpected(more.error());
            if (!*more) break;
            auto names = split_artist_names((*stmt)->column_text(3));
            if (names.empty()) {
                due.without_artist.push_back((*stmt)->column_int64(0));
                continue;
            }
            due.items.push_back(item_of(**stmt, std::move(names)));
        }
        return due;
    });
}

tl::expected<void, DatabaseError> delete_queued(db::Pool& pool, std::int64_t id) {
    return pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
        auto stmt = conn.bound(kDeleteQueued, id);
        if (!stmt) return tl::unexpected(stmt.error());
        return (*stmt)->run();
    });
}

void delete_poisoned(db::Pool& pool, std::span<const std::int64_t> ids) {
    if (ids.empty()) return;
    std::string sql(kDeletePoisonedHead);
    for (std::size_t i = 0; i < ids.size(); ++i) sql += i == 0 ? "?" : ",?";
    sql += ")";
    auto done = pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
        auto stmt = conn.prepare(sql);
        if (!stmt) return tl::unexpected(stmt.error());
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (auto bound = stmt->bind(static_cast<int>(i + 1), ids[i]); !bound) return bound;
        return stmt->run();
    });
    if (!done)
        log::warn(kQueueLogTarget, "scrobble poison delete failed",
                  {{"err", done.error().message}, {"count", ids.size()}});
}

std::int64_t retry_delay_ms(std::int64_t attempts) {
    return kFirstRetryMs << std::clamp<std::int64_t>(attempts - 1, 0, kLongestRetryShift);
}

tl::expected<void, DatabaseError> bump_retry(db::Pool& pool, std::int64_t id, std::int64_t attempts,
                                             std::string_view last_error) {
    const std::int64_t next = clock::now_ms() + retry_delay_ms(attempts);
    return pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
        auto stmt = conn.bound(kBumpRetry, attempts, next, last_error, id);
        if (!stmt) return tl::unexpected(stmt.error());
        return (*stmt)->run();
    });
}

void drop_lastfm_session(db::Pool& pool, const std::function<void(std::string_view)>& announce) {
    // Each delete stands alone: both remove all of the provider, so a half-done
    // drop is finished by the next one.
    (void)pool.with_connection([](db::SqliteConnection& conn) { return conn.execute(kDropLastfmCredential); });
    (void)pool.with_connection([](db::SqliteConnection& conn) { return conn.execute(kDropLastfmQueue); });
    log::warn(kQueueLogTarget, "Last.fm session invalidated; dropped credentials and pending scrobbles");
    if (announce) announce(kReauthRequiredEvent);
}

}  // namespace larkspin::scrobbler
