/*
 * Does two separate jobs on artwork folders: making thumbnails for the images in them, and
 * dropping cached album covers that no profile needs. The thumbnail job goes through the shared
 * folder and then the profiles' folders under one cancel flag. The prune collects the needed ids
 * from the profile databases, compares them with the shared metadata, clears rows in one
 * transaction and deletes files only after the commit. With that order a failure midway can leave
 * files without rows, but not cleared files that rows still name.
 */
#include "app/maintenance/artwork_maintenance.hpp"

#include <algorithm>
#include <limits>
#include <memory>
#include <set>
#include <system_error>
#include <unordered_set>

#include "app/state/app_state.hpp"
#include "app/tasks/registry.hpp"
#include "app/tasks/thumbnail_regen_progress.hpp"
#include "core/base/blocking_task.hpp"
#include "core/artwork/thumbnail_generation.hpp"
#include "core/artwork/thumbnails.hpp"
#include "core/base/atomic_write.hpp"
#include "core/base/utf8_valid.hpp"
#include "core/db/placeholders.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/db/single_value.hpp"
#include "core/db/transaction.hpp"
#include "core/logging/log.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::maintenance {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kArtworkLogTarget = "larkspin::commands::maintenance";
constexpr std::string_view kProfileIdList = "SELECT id FROM profile";
// An album with artwork of its own does not count as needing the cached cover, even when its
// deezer_id is set.
constexpr std::string_view kNeededAlbums =
    "SELECT deezer_id FROM album WHERE artwork_id IS NULL AND deezer_id IS NOT NULL";
constexpr std::string_view kCachedCovers = "SELECT deezer_id, cover_hash FROM metadata_album WHERE cover_hash IS NOT NULL";
constexpr std::string_view kClearCoversHead = "UPDATE metadata_album SET cover_hash = NULL WHERE deezer_id IN (";
// Artist pictures and backgrounds count as well, so a file whose hash is also used for an artist
// is not deleted along with the album's cover.
constexpr std::string_view kReferencedHashes =
    "SELECT cover_hash FROM metadata_album WHERE cover_hash IS NOT NULL UNION SELECT picture_hash FROM "
    "metadata_artist WHERE picture_hash IS NOT NULL UNION SELECT background_hash FROM metadata_artist WHERE "
    "background_hash IS NOT NULL";
// One hash can stand for up to three files, so a single pruned cover may add three to the count of
// deleted files.
constexpr std::string_view kCoverSuffixes[] = {".jpg", "_1x.jpg", "_2x.jpg"};
constexpr std::uint32_t kCountLimit = std::numeric_limits<std::uint32_t>::max();

// Compares by subtraction so that the test itself cannot wrap: with a one below the limit and b =
// 2, 2 > 1 answers the limit, where a plain sum would wrap to 0.
std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) { return b > kCountLimit - a ? kCountLimit : a + b; }

// Thumbnails are told from their source images by the end of the stem alone. Without this test a
// pass over the folder would make thumbnails of thumbnails.
bool is_thumbnail_stem(std::string_view stem) {
    return stem.ends_with(thumbnails::kSmallSuffix) || stem.ends_with(thumbnails::kLargeSuffix);
}

tl::expected<std::vector<std::int64_t>, DatabaseError> int_column(db::SqliteConnection& conn, std::string_view sql) {
    auto stmt = conn.prepare(sql);
    if (!stmt) return tl::unexpected(stmt.error());
    std::vector<std::int64_t> out;
    if (auto read = db::append_int64_column(*stmt, out); !read) return tl::unexpected(read.error());
    return out;
}

// The online album ids some profile shows the cached cover for.
tl::expected<std::unordered_set<std::int64_t>, AppError> needed_album_ids(const AppState& state,
                                                                          const std::vector<std::int64_t>& profiles) {
    std::unordered_set<std::int64_t> needed;
    for (const auto id : profiles) {
        // A missing database is not created, so a profile whose file is gone cannot pass for one
        // that needs no covers. One connection is enough for the single query, and the pool is
        // closed before the next profile's is opened.
        auto pool = db::Pool::open(db::PoolOptions{.file = state.paths().profile_db_path(id),
                                                   .create_if_missing = false,
                                                   .wal = false,
                                                   .max_connections = 1});
        // One unreadable profile ends the whole prune. Skipping it would make covers that only
        // this profile shows look unneeded, and they would be deleted.
        if (!pool) return tl::unexpected(AppError::other("open profile " + std::to_string(id) + " db: " + pool.error().message));
        auto ids = (*pool)->with_connection([](db::SqliteConnection& conn) { return int_column(conn, kNeededAlbums); });
        (*pool)->close();
        if (!ids)
            return tl::unexpected(AppError::other("read profile " + std::to_string(id) + " albums: " + ids.error().message));
        needed.insert(ids->begin(), ids->end());
    }
    return needed;
}

// One cached cover of the shared metadata, read by column name: a value of
// another type fails the prune rather than naming a file to delete.
struct CachedCoverRow {
    std::int64_t deezer_id = 0;
    std::string cover_hash;
};

constexpr auto describe(wire::Tag<CachedCoverRow>) {
    return wire::record<CachedCoverRow>("CachedCoverRow", wire::field("deezer_id", &CachedCoverRow::deezer_id),
                                        wire::field("cover_hash", &CachedCoverRow::cover_hash));
}

// The candidates for pruning. Two unneeded albums that share a cover give two ids, since both rows
// are cleared, but one hash, since there is one set of files.
struct Prunable {
    std::vector<std::int64_t> ids;
    std::vector<std::string> hashes;  // each once, in first-seen order
};

tl::expected<Prunable, DatabaseError> prunable_covers(db::Pool& app_pool,
                                                      const std::unordered_set<std::int64_t>& needed) {
    return app_pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<Prunable, DatabaseError> {
        auto stmt = conn.prepare(kCachedCovers);
        if (!stmt) return tl::unexpected(stmt.error());
        Prunable out;
        std::set<std::string> seen;
        auto read = db::each_row<CachedCoverRow>(*stmt, [&](CachedCoverRow&& row) {
            // A needed row is passed over, yet its hash can still enter the list through another
            // album's row. The hashes are therefore only candidates until clear_covers tells which
            // are still referenced.
            if (needed.contains(row.deezer_id)) return;
            out.ids.push_back(row.deezer_id);
            // The set takes a copy of the hash, which leaves the row's own string free to be moved
            // into the list.
            if (seen.insert(row.cover_hash).second) out.hashes.push_back(std::move(row.cover_hash));
        });
        if (!read) return tl::unexpected(read.error());
        return out;
    });
}

// Clears the rows and answers the hashes still referenced afterwards, in one
// transaction (rolled back on any failure).
tl::expected<std::pair<std::uint64_t, std::set<std::string>>, DatabaseError> clear_covers(
    db::Pool& app_pool, const std::vector<std::int64_t>& ids) {
    auto tx = db::Transaction::begin(app_pool);
    if (!tx) return tl::unexpected(tx.error());
    std::uint64_t cleared = 0;
    // Start of the current chunk within ids. Parameters are numbered from 1 afresh in each
    // statement, so parameter i + 1 takes ids[at + i].
    std::size_t at = 0;
    for (const std::size_t n : prune_chunks(ids.size())) {
        const std::string sql = std::string(kClearCoversHead) + db::question_marks(n) + ")";
        auto stmt = (*tx)->prepare(sql);
        if (!stmt) return tl::unexpected(stmt.error());
        for (std::size_t i = 0; i < n; ++i) {
            if (auto bound = stmt->bind(static_cast<int>(i + 1), ids[at + i]); !bound) return tl::unexpected(bound.error());
        }
        if (auto ran = stmt->run(); !ran) return tl::unexpected(ran.error());
        // The change count covers only the latest statement, so it is added up before the next
        // chunk runs.
        cleared += static_cast<std::uint64_t>((*tx)->changes());
        at += n;
    }
    // Read after the updates and inside the same transaction: the rows just cleared no longer
    // count as references, while a spared album or an artist with the same hash still does.
    auto stmt = (*tx)->prepare(kReferencedHashes);
    if (!stmt) return tl::unexpected(stmt.error());
    std::vector<std::string> referenced;
    if (auto read = db::append_text_column(*stmt, referenced); !read) return tl::unexpected(read.error());
    if (auto committed = tx->commit(); !committed) return tl::unexpected(committed.error());
    return std::pair{cleared, std::set<std::string>(referenced.begin(), referenced.end())};
}

}  // namespace

// Splits the ids so that no statement carries more than kPruneChunk placeholders, as SQLite limits
// the parameters of one statement. For a chunk size k, 2k + 1 ids give k, k and 1; a count of zero
// gives no chunks and so no statement.
std::vector<std::size_t> prune_chunks(std::size_t count) {
    std::vector<std::size_t> chunks;
    for (std::size_t at = 0; at < count; at += kPruneChunk) chunks.push_back(std::min(kPruneChunk, count - at));
    return chunks;
}

tl::expected<std::uint32_t, AppError> regen_thumbnails_in(const fs::path& folder, const std::atomic<bool>& cancel,
                                                          const std::function<void()>& progress) {
    std::error_code ec;
    // Only a folder that is not there has nothing to do; any other trouble
    // looking at it shows when it is listed.
    if (fs::status(folder, ec).type() == fs::file_type::not_found) return 0u;
    fs::directory_iterator it(folder, ec);
    if (ec) return tl::unexpected(AppError(IoError::from(ec, folder.string())));
    std::uint32_t count = 0;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // Cancelling is not an error: an image already begun is finished, and the count so far is
        // returned as a normal result.
        if (cancel.load()) break;
        std::error_code type_ec;
        // The regular-file test follows links, so a link to an image needs the second test to be
        // left out.
        if (!it->is_regular_file(type_ec) || it->is_symlink(type_ec)) continue;
        const fs::path& path = it->path();
        const std::string name = path.filename().string();
        // Thumbnails are made in the very folder being listed, so the listing may come upon files
        // that appeared after it began, including ones not yet completely written.
        if (name.ends_with(atomic_write::kPartialSuffix)) continue;
        const std::string stem = path.stem().string();
        if (stem.empty() || !base::is_valid_utf8(stem) || is_thumbnail_stem(stem)) continue;
        // An image that fails is logged and passed over. It adds nothing to the count and no
        // progress step, and the rest of the folder still gets its turn.
        if (auto made = thumbnails::ensure_thumbnails(path, folder, stem); !made) {
            log::warn(kArtworkLogTarget, "regen thumbnail failed", {{"error", made.error()}, {"stem", stem}});
            continue;
        }
        count = saturating_add(count, 1);
        if (progress) progress();
    }
    if (ec) {
        // A failed step ends the iterator, so the listing stops here: the
        // directory stream cannot be read past a failed entry, and the images
        // already handled are counted.
        log::warn(kArtworkLogTarget, "regen_thumbnails: read_dir entry failed", {{"err", ec.message()}});
    }
    return count;
}

std::pair<std::uint64_t, std::uint64_t> delete_cover_files(const std::vector<std::string>& hashes,
                                                           const fs::path& folder) {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
    for (const auto& hash : hashes) {
        // A hash comes from a database row: one that is not a plain file name
        // could reach a file outside the folder, so it deletes nothing.
        if (!thumbnails::is_plain_name(hash)) continue;
        for (const auto suffix : kCoverSuffixes) {
            const fs::path file = folder / (hash + std::string(suffix));
            std::error_code ec;
            // Measured before the removal, as there is nothing left to measure afterwards. A size
            // that cannot be read counts as 0 bytes, but the file is still removed and counted.
            const auto size = fs::file_size(file, ec);
            const std::uint64_t counted = ec ? 0 : size;
            // Removing an absent file gives false without an error, so missing variants count for
            // nothing. A hash with a .jpg of 300 bytes, a _1x.jpg of 50 and no _2x.jpg adds 2
            // files and 350 bytes.
            if (fs::remove(file, ec) && !ec) {
                ++files;
                bytes += counted;
            }
        }
    }
    return {files, bytes};
}

tl::expected<std::uint32_t, AppError> regenerate_thumbnails(const framework::AppHandle& app, const AppState& state) {
    // The flag is shared with the cancel handler handed over below. The passes read it between
    // images, and the profile loop reads it between folders.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto run = tasks::thumbnails::RegenProgress::start(
        tasks::start_if_managed(app, TaskKind::Thumbnails, 0, tasks::raise_cancel_flag(cancel)));
    const std::function<void()> tick = [&run] { tasks::thumbnails::regen_progress(run); };

    // Each folder pass runs as a blocking task; one that throws did not complete.
    const auto pass = [&](const std::filesystem::path& folder) -> tl::expected<std::uint32_t, AppError> {
        auto counted = base::run_blocking_task([&] { return regen_thumbnails_in(folder, *cancel, tick); });
        // There are two layers of result: the outer one fails when the pass threw, and the inner
        // one, handed on below, carries the pass's own error or count.
        if (!counted) return tl::unexpected(AppError::other("regen_thumbnails join: " + counted.error()));
        return std::move(*counted);
    };
    auto total = pass(state.paths().metadata_artwork_dir());
    if (!total) return total;
    auto ids = state.app_pool().with_connection([](db::SqliteConnection& conn) { return int_column(conn, kProfileIdList); });
    // The shared folder is already done by now, so an unreadable profile list still answers with
    // its count as a success.
    if (!ids) return *total;
    for (const auto id : *ids) {
        if (cancel->load()) break;
        auto counted = pass(state.paths().profile_artwork_dir(id));
        // An error in one profile's folder replaces the total so far, though the thumbnails
        // already made stay on disk.
        if (!counted) return counted;
        *total = saturating_add(*total, *counted);
    }
    return *total;
}

tl::expected<AlbumCoverPruneResult, AppError> prune_cached_album_covers(const AppState& state) {
    auto profiles = state.app_pool().with_connection([](db::SqliteConnection& conn) { return int_column(conn, kProfileIdList); });
    if (!profiles) return tl::unexpected(AppError(profiles.error()));
    auto needed = needed_album_ids(state, *profiles);
    if (!needed) return tl::unexpected(needed.error());
    auto prunable = prunable_covers(state.app_pool(), *needed);
    if (!prunable) return tl::unexpected(AppError(prunable.error()));
    AlbumCoverPruneResult result;
    // With nothing to prune, the zeroed result is returned before any write transaction is opened.
    if (prunable->ids.empty()) return result;
    auto cleared = clear_covers(state.app_pool(), prunable->ids);
    if (!cleared) return tl::unexpected(AppError(cleared.error()));
    result.rows_cleared = cleared->first;
    std::vector<std::string> unreferenced;
    for (auto& hash : prunable->hashes) {
        // If albums 1 and 2 share a hash and only album 2 is needed, row 1 is cleared, but row 2
        // still references the hash, so its files are kept.
        if (!cleared->second.contains(hash)) unreferenced.push_back(std::move(hash));
    }
    // The deletion runs as a blocking task; one that throws did not complete.
    auto deleted =
        base::run_blocking_task([&] { return delete_cover_files(unreferenced, state.paths().metadata_artwork_dir()); });
    // The rows are already committed as cleared at this point, and an error from here does not
    // bring them back.
    if (!deleted) return tl::unexpected(AppError::other("prune_cached_album_covers join: " + deleted.error()));
    std::tie(result.files_deleted, result.bytes_freed) = *deleted;
    return result;
}

}  // namespace larkspin::maintenance
