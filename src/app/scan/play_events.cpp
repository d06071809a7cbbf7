#include "app/scan/play_events.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>

#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/db/transaction.hpp"
#include "core/logging/log.hpp"

namespace larkspin::play_events {

// Read by column name: a snapshot stored as another type fails the pass instead
// of being matched as the text its bytes spell.
constexpr auto describe(wire::Tag<OrphanEvent>) {
    using R = OrphanEvent;
    return wire::record<R>("OrphanEvent", wire::field("id", &R::id), wire::field("snapshot_hash", &R::snapshot_hash),
                           wire::field("snapshot_path", &R::snapshot_path),
                           wire::field("snapshot_artist", &R::snapshot_artist),
                           wire::field("snapshot_title", &R::snapshot_title));
}

}  // namespace larkspin::play_events

namespace larkspin::scan {

namespace {

// One available track of a page, read by column name like the orphans.
struct AvailableTrackRow {
    std::int64_t id = 0;
    std::string file_hash;
    std::string file_path;
    std::string title;
    std::optional<std::string> name;  // of the primary artist
};
constexpr auto describe(wire::Tag<AvailableTrackRow>) {
    using R = AvailableTrackRow;
    return wire::record<R>("AvailableTrackRow", wire::field("id", &R::id), wire::field("file_hash", &R::file_hash),
                           wire::field("file_path", &R::file_path), wire::field("title", &R::title),
                           wire::field("name", &R::name));
}

// A pass of the folder scan, logged with its records.
constexpr std::string_view kPlayEventsLogTarget = "larkspin_lib::commands::scan::folder";

constexpr std::string_view kOrphanedPlayEventsSql =
    "SELECT id, snapshot_hash, snapshot_path, snapshot_artist, snapshot_title"
    " FROM play_event WHERE track_id IS NULL ORDER BY id";

// Keyset paging on the id: the page after `cursor`, so a long library is streamed
// rather than held, and rows that come or go between pages are neither skipped
// nor read twice.
constexpr std::string_view kAvailableTrackPageSql =
    "SELECT t.id, t.file_hash, t.file_path, t.title, ar.name"
    " FROM track t LEFT JOIN artist ar ON ar.id = t.primary_artist"
    " WHERE t.is_available = 1 AND t.id > ? ORDER BY t.id LIMIT 2000";

// Guarded so that nothing that changed since the plan was made is undone: an event
// attached meanwhile keeps its track, and a track that became unavailable is not
// used.
constexpr std::string_view kReattachPlayEventSql =
    "UPDATE play_event SET track_id = ? WHERE id = ? AND track_id IS NULL"
    " AND EXISTS (SELECT 1 FROM track WHERE id = ? AND is_available = 1)";

constexpr std::size_t kReattachBatchSize = 500;

// What the orphans ask for; tracks are only remembered when some orphan wants
// them, so memory follows the orphan list rather than the library.
struct WantedEvidence {
    std::unordered_set<std::string> hashes;
    std::unordered_set<std::string> paths;
    std::unordered_set<play_events::ArtistTitleKey, play_events::ArtistTitleKeyHash> keys;
};

tl::expected<std::vector<play_events::OrphanEvent>, DatabaseError> read_orphaned_play_events(
    db::SqliteConnection& conn) {
    auto stmt = conn.cached(kOrphanedPlayEventsSql);
    if (!stmt) return tl::unexpected(stmt.error());
    return db::read_rows<play_events::OrphanEvent>(**stmt);
}

WantedEvidence wanted_evidence(std::span<const play_events::OrphanEvent> orphans) {
    WantedEvidence wanted;
    for (const auto& orphan : orphans) {
        if (orphan.snapshot_hash) wanted.hashes.insert(*orphan.snapshot_hash);
        if (orphan.snapshot_path) wanted.paths.insert(*orphan.snapshot_path);
        if (orphan.snapshot_artist && orphan.snapshot_title)
            wanted.keys.insert(play_events::ArtistTitleKey::of(*orphan.snapshot_artist, *orphan.snapshot_title));
    }
    return wanted;
}

// Reads one page into the tables and returns the id of its last row, or none for
// an empty page. Tracks come in ascending id and a present entry is never
// replaced, so the smallest matching id wins.
tl::expected<std::optional<std::int64_t>, DatabaseError> read_available_track_page(db::SqliteConnection& conn,
                                                                                   std::int64_t cursor,
                                                                                   const WantedEvidence& wanted,
                                                                                   play_events::OrphanTables& tables) {
    auto stmt = conn.bound(kAvailableTrackPageSql, cursor);
    if (!stmt) return tl::unexpected(stmt.error());
    auto rows = db::read_rows<AvailableTrackRow>(**stmt);
    if (!rows) return tl::unexpected(rows.error());
    std::optional<std::int64_t> last;
    for (auto& row : *rows) {
        const std::int64_t id = row.id;
        last = id;
        if (!wanted.hashes.empty() && wanted.hashes.contains(row.file_hash))
            tables.by_hash.try_emplace(std::move(row.file_hash), id);
        if (!wanted.paths.empty() && wanted.paths.contains(row.file_path))
            tables.by_path.try_emplace(std::move(row.file_path), id);
        if (wanted.keys.empty() || !row.name) continue;
        auto key = play_events::ArtistTitleKey::of(*row.name, row.title);
        if (wanted.keys.contains(key)) tables.by_artist_title.try_emplace(std::move(key), id);
    }
    return last;
}

tl::expected<play_events::OrphanTables, DatabaseError> read_available_tracks(db::SqliteConnection& conn,
                                                                             const WantedEvidence& wanted) {
    play_events::OrphanTables tables;
    std::int64_t cursor = std::numeric_limits<std::int64_t>::min();
    for (;;) {
        auto last = read_available_track_page(conn, cursor, wanted, tables);
        if (!last) return tl::unexpected(last.error());
        if (!*last) return tables;
        cursor = **last;
    }
}

void count_reattached(ReattachedPlays& counts, std::string_view kind, std::uint64_t changed) {
    counts.total += changed;
    if (kind == "file_hash") counts.by_hash += changed;
    else if (kind == "file_path") counts.by_path += changed;
    else counts.by_artist_title += changed;
}

tl::expected<void, DatabaseError> apply_reattach_batch(db::Pool& pool, std::span<const PlayEventMatch> batch,
                                                       ReattachedPlays& counts) {
    auto tx = db::Transaction::begin(pool);
    if (!tx) return tl::unexpected(tx.error());
    for (const auto& match : batch) {
        auto stmt = (*tx)->bound(kReattachPlayEventSql, match.track_id, match.event_id, match.track_id);
        if (!stmt) return tl::unexpected(stmt.error());
        if (auto ran = (*stmt)->run(); !ran) return tl::unexpected(ran.error());
        count_reattached(counts, match.matched_by, static_cast<std::uint64_t>((*tx)->changes()));
    }
    return tx->commit();
}

}  // namespace

tl::expected<std::vector<PlayEventMatch>, DatabaseError> plan_play_event_reattachment(db::Pool& pool) {
    return pool.with_connection(
        [](db::SqliteConnection& conn) -> tl::expected<std::vector<PlayEventMatch>, DatabaseError> {
            auto orphans = read_orphaned_play_events(conn);
            if (!orphans) return tl::unexpected(orphans.error());
            std::vector<PlayEventMatch> plan;
            if (orphans->empty()) return plan;
            const WantedEvidence wanted = wanted_evidence(*orphans);
            auto tables = read_available_tracks(conn, wanted);
            if (!tables) return tl::unexpected(tables.error());
            for (const auto& orphan : *orphans) {
                if (auto match = play_events::match_orphan(orphan, *tables)) plan.push_back(*match);
            }
            return plan;
        });
}

tl::expected<ReattachedPlays, DatabaseError> apply_play_event_reattachment(db::Pool& pool,
                                                                           const std::vector<PlayEventMatch>& plan,
                                                                           const std::function<bool()>& keep_going) {
    ReattachedPlays counts;
    const std::span<const PlayEventMatch> all(plan);
    for (std::size_t at = 0; at < all.size(); at += kReattachBatchSize) {
        if (keep_going && !keep_going()) break;
        const auto batch = all.subspan(at, std::min(kReattachBatchSize, all.size() - at));
        if (auto applied = apply_reattach_batch(pool, batch, counts); !applied) return tl::unexpected(applied.error());
    }
    return counts;
}

tl::expected<std::uint64_t, DatabaseError> reattach_orphaned_play_events(db::Pool& pool,
                                                                         const std::function<bool()>& keep_going) {
    auto plan = plan_play_event_reattachment(pool);
    if (!plan) return tl::unexpected(plan.error());
    auto counts = apply_play_event_reattachment(pool, *plan, keep_going);
    if (!counts) return tl::unexpected(counts.error());
    const std::pair<std::string_view, std::uint64_t> per_kind[] = {
        {"file_hash", counts->by_hash}, {"file_path", counts->by_path}, {"artist_title", counts->by_artist_title}};
    for (const auto& [kind, affected] : per_kind) {
        if (affected != 0)
            log::info(kPlayEventsLogTarget, "re-attached orphaned play events", {{"key", kind}, {"affected", affected}});
    }
    return counts->total;
}

}  // namespace larkspin::scan
