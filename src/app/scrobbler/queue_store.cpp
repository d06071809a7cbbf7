/*
 * Turns the due rows of scrobble_queue into items to send and records what became of them.
 * load_due reads one batch and parts it into items and the ids of rows without an artist, a list
 * in the form delete_poisoned takes. delete_queued removes a single row, while bump_retry moves
 * its next_retry_at ahead, so that load_due passes over it until then. No transaction spans these
 * calls: a row stays queued until a delete of it has succeeded.
 */
#include "app/scrobbler/queue_store.hpp"

#include <algorithm>

#include "app/scrobbler/track_artists.hpp"
#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/db/sqlite.hpp"
#include "core/logging/log.hpp"

namespace larkspin::scrobbler {
namespace {

constexpr std::string_view kQueueLogTarget = "larkspin_lib::scrobbler";
constexpr std::int64_t kFirstRetryMs = 60'000;
// Caps the back-off: 60 000 ms shifted left by 9 is 30 720 000 ms, a little over 8.5 hours.
constexpr std::int64_t kLongestRetryShift = 9;

// The placeholders are provider, current time and row limit, in that order. The 10 is written out
// and has to change together with kMaxAttempts. The inner SELECT sorts the names before
// GROUP_CONCAT joins them. The plain JOIN leaves out a queue row whose track is gone, while the
// LEFT JOIN keeps a track without an album. A null next_retry_at means due at once.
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

// One due row as the query names its columns. Read by name: a value stored as
// another type fails the pass instead of being sent as some other value.
struct DueQueueRow {
    std::int64_t id = 0;
    std::int64_t track_id = 0;
    std::string title;
    std::optional<std::string> artist_names;  // joined by U+001F; none without artists
    std::optional<std::string> album_title;
    std::optional<std::int64_t> track_number;
    std::optional<std::int64_t> duration_ms;
    std::int64_t played_at = 0;
    std::int64_t retry_count = 0;
};

// The names must equal the column names that kLoadDue yields, which is why the query gives the
// joined names and the album title an alias. A column added to one has to be added to the other.
constexpr auto describe(wire::Tag<DueQueueRow>) {
    using R = DueQueueRow;
    return wire::record<R>("DueQueueRow", wire::field("id", &R::id), wire::field("track_id", &R::track_id),
                           wire::field("title", &R::title), wire::field("artist_names", &R::artist_names),
                           wire::field("album_title", &R::album_title), wire::field("track_number", &R::track_number),
                           wire::field("duration_ms", &R::duration_ms), wire::field("played_at", &R::played_at),
                           wire::field("retry_count", &R::retry_count));
}

// Zero and negative numbers become none, so that they are not passed on as real track numbers or
// durations.
std::optional<std::int64_t> positive(const std::optional<std::int64_t>& value) {
    if (!value || *value <= 0) return std::nullopt;
    return value;
}

// Needs at least one name, since front() on an empty vector is undefined; load_due sorts out such
// rows first. The first name is copied before the list is moved away.
ScrobbleItem item_of(DueQueueRow row, std::vector<std::string> names) {
    ScrobbleItem item;
    item.id = row.id;
    item.track_id = row.track_id;
    item.title = std::move(row.title);
    item.artist = names.front();
    item.artist_names = std::move(names);
    if (row.album_title && !row.album_title->empty()) item.album = std::move(row.album_title);
    item.track_number = positive(row.track_number);
    // The sign is tested in milliseconds, before the division: 215 900 gives 215, and 400 gives 0
    // rather than none.
    if (auto duration_ms = positive(row.duration_ms)) item.duration_secs = *duration_ms / 1000;
    item.played_at_secs = row.played_at / 1000;
    item.retry_count = row.retry_count;
    return item;
}

}  // namespace

tl::expected<DueRows, DatabaseError> load_due(db::Pool& pool, std::string_view provider) {
    return pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<DueRows, DatabaseError> {
        // The limit applies before the rows are parted, so items and without_artist share the 50
        // places of one batch.
        auto stmt = conn.bound(kLoadDue, provider, clock::now_ms(), kDueBatch);
        if (!stmt) return tl::unexpected(stmt.error());
        auto rows = db::read_rows<DueQueueRow>(**stmt);
        if (!rows) return tl::unexpected(rows.error());
        DueRows due;
        for (auto& row : *rows) {
            auto names = split_artist_names(row.artist_names);
            // Only a null artist_names gets here, which is what GROUP_CONCAT gives over no rows.
            // An artist with an empty name still counts as one piece and stays sendable.
            if (names.empty()) {
                due.without_artist.push_back(row.id);
                continue;
            }
            due.items.push_back(item_of(std::move(row), std::move(names)));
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
    // Only placeholders go into the text, one for each id: three ids give "IN (?,?,?)".
    for (std::size_t i = 0; i < ids.size(); ++i) sql += i == 0 ? "?" : ",?";
    sql += ")";
    auto done = pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
        auto stmt = conn.prepare(sql);
        if (!stmt) return tl::unexpected(stmt.error());
        // SQLite numbers its parameters from 1, hence i + 1. The first bind that fails ends the
        // work before anything is deleted.
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (auto bound = stmt->bind(static_cast<int>(i + 1), ids[i]); !bound) return bound;
        return stmt->run();
    });
    if (!done)
        log::warn(kQueueLogTarget, "scrobble poison delete failed",
                  {{"err", done.error().message}, {"count", ids.size()}});
}

std::int64_t retry_delay_ms(std::int64_t attempts) {
    // The clamp keeps the shift between 0 and 9, so the result can neither overflow nor fall below
    // a minute. Attempt 1 waits 60 000 ms, attempt 4 waits 60 000 × 8 = 480 000 ms, and attempt 10
    // or later waits the longest time.
    return kFirstRetryMs << std::clamp<std::int64_t>(attempts - 1, 0, kLongestRetryShift);
}

tl::expected<void, DatabaseError> bump_retry(db::Pool& pool, std::int64_t id, std::int64_t attempts,
                                             std::string_view last_error) {
    // The wait counts from now, the moment the failure is recorded. `attempts` is stored as given,
    // so the caller must already have counted this failure. Once 10 is stored, load_due no longer
    // picks the row, though it stays in the table.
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
    // An empty function would throw when called, hence the test. The call comes after both deletes
    // and outside the pool's connection, so the listener may use the database itself.
    if (announce) announce(kReauthRequiredEvent);
}

}  // namespace larkspin::scrobbler
