/*
 * Keeps whole-file digests in the profile database, keyed by track id and tied to the size and
 * modification time they were computed under. A request for one track looks the digest up first,
 * and on a miss hashes the file and writes the result back; a batch of digests computed elsewhere
 * goes through the same upsert in one transaction. Failed reads of the cache reach the caller,
 * while failed writes are logged and cost no more than another read of the file later.
 */
#include "app/remote_library/reconcile/full_hash_cache.hpp"

#include <exception>
#include <string_view>

#include "app/remote_library/profile_rows.hpp"
#include "core/base/blocking_task.hpp"
#include "core/base/clock.hpp"
#include "core/db/row.hpp"
#include "core/db/transaction.hpp"
#include "core/logging/log.hpp"
#include "core/scanner/extract/file_hash.hpp"

namespace larkspin::remote_library::hashing {

namespace {

constexpr std::string_view kHashCacheLogTarget = "larkspin::remote::hash_cache";

// A link in any status takes its track out of this listing, since the subquery tests that a link
// row exists and does not look at its status.
constexpr std::string_view kUnlinkedLocalTracksQuery =
    "SELECT t.id, t.file_path, t.file_size, t.file_modified\n           FROM track t\n          WHERE "
    "t.is_available = 1\n            AND t.file_path NOT LIKE 'lsnet://%'\n            AND NOT EXISTS (SELECT 1 "
    "FROM remote_track_link l WHERE l.local_track_id = t.id)\n          ORDER BY t.id";

// Size and time are part of the match, so an outdated entry looks the same as a missing one. With
// a digest stored for size 100 and time 5, asking for size 100 and time 6 finds no row and leads
// to a fresh hash.
constexpr std::string_view kCachedDigestQuery =
    "SELECT full_hash FROM local_full_hash\n"
    "WHERE track_id = ? AND file_size = ? AND file_modified = ?";

// One row per track: a new digest replaces the old one together with its size and time, which must
// change as a set to keep the entry valid.
constexpr std::string_view kUpsertDigest =
    "INSERT INTO local_full_hash (track_id, full_hash, file_size, file_modified, computed_at)\n"
    "VALUES (?, ?, ?, ?, ?)\n"
    "ON CONFLICT(track_id) DO UPDATE SET\n"
    "full_hash = excluded.full_hash,\n"
    "file_size = excluded.file_size,\n"
    "file_modified = excluded.file_modified,\n"
    "computed_at = excluded.computed_at";

// The cached digest, read by column name: a stored value of another type fails
// the lookup instead of being offered to the server as proof of the bytes held.
struct CachedDigestRow {
    std::string full_hash;
};
constexpr auto describe(wire::Tag<CachedDigestRow>) {
    return wire::record<CachedDigestRow>("CachedDigestRow", wire::field("full_hash", &CachedDigestRow::full_hash));
}

tl::expected<std::optional<std::string>, DatabaseError> lookup(db::Pool& pool, std::int64_t track_id,
                                                               std::int64_t file_size, std::int64_t file_modified) {
    return pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::optional<std::string>, DatabaseError> {
        auto stmt = conn.bound(kCachedDigestQuery, track_id, file_size, file_modified);
        if (!stmt) return tl::unexpected(stmt.error());
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        // No row is a plain miss, kept apart from a database error so that the caller goes on to
        // hash the file.
        if (!*row) return std::nullopt;
        auto cached = db::read_row<CachedDigestRow>(**stmt);
        if (!cached) return tl::unexpected(std::move(cached.error()));
        return std::move(cached->full_hash);
    });
}

tl::expected<void, DatabaseError> upsert(db::SqliteConnection& conn, const FullHashEntry& entry, std::int64_t now) {
    return conn.execute(kUpsertDigest, entry.track_id, entry.full_hash, entry.file_size, entry.file_modified, now);
}

}  // namespace

tl::expected<std::vector<UnlinkedTrackRow>, AppError> unlinked_local_tracks(db::Pool& pool) {
    return all_rows<UnlinkedTrackRow>(pool, kUnlinkedLocalTracksQuery);
}

tl::expected<std::optional<std::string>, AppError> cached_full_hash(db::Pool& pool, std::int64_t track_id,
                                                                    const std::filesystem::path& file_path,
                                                                    std::int64_t file_size,
                                                                    std::int64_t file_modified) {
    auto cached = lookup(pool, track_id, file_size, file_modified);
    if (!cached) return tl::unexpected(AppError(std::move(cached.error())));
    if (*cached) return std::move(*cached);

    auto joined = base::run_blocking_task([&] { return scanner::extract::full_file_hash(file_path); });
    // Two layers of failure: the outer one is the task itself breaking down, the inner one is a
    // file that could not be read.
    if (!joined) return tl::unexpected(AppError::other("hash task failed: " + joined.error()));
    if (!*joined) return std::nullopt;
    std::string digest = std::move(**joined);
    const FullHashEntry entry{track_id, digest, file_size, file_modified};
    // The digest is already in hand, so a failed write is logged and the digest still returned.
    auto stored = pool.with_connection([&](db::SqliteConnection& conn) { return upsert(conn, entry, clock::now_ms()); });
    if (!stored)
        log::warn(kHashCacheLogTarget, "could not cache a full-file digest",
                  {{"track_id", track_id}, {"err", stored.error().message}});
    return digest;
}

void store_full_hashes(db::Pool& pool, std::span<const FullHashEntry> entries) {
    if (entries.empty()) return;
    const auto now = clock::now_ms();
    // An early return leaves the transaction uncommitted, so a failure on the third entry also
    // discards the first two.
    auto written = [&]() -> tl::expected<void, DatabaseError> {
        auto tx = db::Transaction::begin(pool);
        if (!tx) return tl::unexpected(std::move(tx.error()));
        for (const auto& entry : entries)
            if (auto done = upsert(**tx, entry, now); !done) return done;
        return tx->commit();
    }();
    if (!written)
        log::warn(kHashCacheLogTarget, "could not cache full-file digests; the next sweep will re-read them",
                  {{"rows", entries.size()}, {"err", written.error().message}});
}

}  // namespace larkspin::remote_library::hashing
