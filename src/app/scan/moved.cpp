#include "app/scan/moved.hpp"

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <system_error>
#include <utility>

#include "app/scan/parallel_each.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/db/transaction.hpp"
#include "core/logging/log.hpp"
#include "core/db/placeholders.hpp"

namespace larkspin::scan::moved {
namespace {

constexpr std::string_view kMovedLogTarget = "larkspin_lib::commands::scan::moved";
constexpr std::string_view kMovedFollowed = "a file moved; its row follows it";
constexpr std::string_view kMovedWorkerFailed = "move detection failed: ";

// SQLite limits the parameters of one statement; sizes are asked for in chunks.
constexpr std::size_t kMovedSizesPerQuery = 900;
// Files a worker takes at a time when the sizes are read.
constexpr std::size_t kMovedFilesPerTurn = 32;
// Moves followed between two looks at the stop.
constexpr std::size_t kMovedUpdatesBetweenStops = 256;

constexpr std::string_view kMovedCandidatesHead =
    "SELECT t.id, t.file_path, t.file_size, t.file_hash, t.file_modified, t.added_at, t.album_id,"
    " f.path AS folder_root, m.value AS mount_flag"
    " FROM track t JOIN library_folder f ON f.id = t.folder_id"
    " LEFT JOIN profile_setting m ON m.key = 'scan.root_was_mount.' || f.id"
    " WHERE t.library_id = ? AND t.file_size IN (";
constexpr std::string_view kMovedFollow =
    "UPDATE track SET file_path = ?, folder_id = ?, is_available = 1 WHERE id = ? AND file_path = ?";

// One row of the candidate query, read by column name: a value of another type
// fails the detection instead of matching as another path or hash.
struct MovedCandidateRow {
    std::int64_t id = 0;
    std::string file_path;
    std::int64_t file_size = 0;
    std::string file_hash;
    std::int64_t file_modified = 0;
    std::int64_t added_at = 0;
    std::optional<std::int64_t> album_id;
    std::string folder_root;
    std::optional<std::string> mount_flag;
};
constexpr auto describe(wire::Tag<MovedCandidateRow>) {
    using R = MovedCandidateRow;
    return wire::record<R>("MovedCandidateRow", wire::field("id", &R::id), wire::field("file_path", &R::file_path),
                           wire::field("file_size", &R::file_size), wire::field("file_hash", &R::file_hash),
                           wire::field("file_modified", &R::file_modified), wire::field("added_at", &R::added_at),
                           wire::field("album_id", &R::album_id), wire::field("folder_root", &R::folder_root),
                           wire::field("mount_flag", &R::mount_flag));
}

// The size of each new path (links followed), or none when it cannot be read.
// The sizes are read on the scan's workers: an added half of a library is
// thousands of files.
std::vector<std::optional<std::int64_t>> moved_file_sizes(const std::vector<std::string>& paths,
                                                         const std::function<bool()>& keep_going) {
    return parallel_results<std::optional<std::int64_t>>(
        paths.size(), kMovedFilesPerTurn, keep_going, [&](std::size_t i) -> std::optional<std::int64_t> {
            std::error_code ec;
            const auto size = std::filesystem::file_size(paths[i], ec);
            if (ec) return std::nullopt;
            return static_cast<std::int64_t>(size);
        });
}

// The new paths whose size could be read, in their order; the others cannot be
// matched and are dropped silently.
std::vector<NewFile> moved_sized_files(const std::vector<std::string>& paths,
                                       const std::vector<std::optional<std::int64_t>>& sizes) {
    std::vector<NewFile> files;
    files.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (sizes[i]) files.push_back({std::filesystem::path(paths[i]), *sizes[i]});
    return files;
}

// Only the number of placeholders is built into the text; every value is bound.
std::string moved_candidates_sql(std::size_t sizes) {
    std::string sql(kMovedCandidatesHead);
    sql += db::question_marks(sizes);
    sql += ")";
    return sql;
}

tl::expected<void, DatabaseError> moved_read_chunk(db::SqliteConnection& conn, std::int64_t library_id,
                                                   std::span<const std::int64_t> sizes,
                                                   std::vector<MoveCandidate>& out) {
    auto stmt = conn.prepare(moved_candidates_sql(sizes.size()));
    if (!stmt) return tl::unexpected(stmt.error());
    if (auto bound = stmt->bind(1, library_id); !bound) return bound;
    for (std::size_t i = 0; i < sizes.size(); ++i)
        if (auto bound = stmt->bind(static_cast<int>(i) + 2, sizes[i]); !bound) return bound;
    auto rows = db::read_rows<MovedCandidateRow>(*stmt);
    if (!rows) return tl::unexpected(rows.error());
    for (auto& row : *rows) {
        // Files on network sources are never looked up on the local disk.
        if (netlib_uri::is_network_uri(row.file_path) || netlib_uri::is_network_uri(row.folder_root)) continue;
        out.push_back(MoveCandidate{row.id, std::move(row.file_path), row.file_size, std::move(row.file_hash),
                                    row.file_modified, row.added_at, row.album_id, std::move(row.folder_root),
                                    row.mount_flag == "1"});
    }
    return {};
}

bool moved_stopped(const std::function<bool()>& keep_going) { return keep_going && !keep_going(); }

// Points one move's row at its new path; whether it did.
tl::expected<bool, DatabaseError> moved_follow_one(db::SqliteConnection& conn, db::SqliteStatement& follow,
                                                   std::int64_t folder_id, const MovedFile& move) {
    follow.reset();
    if (auto bound = follow.bind_all(move.new_path, folder_id, move.track_id, move.old_path); !bound)
        return tl::unexpected(bound.error());
    if (auto done = follow.run(); !done) return tl::unexpected(done.error());
    return conn.changes() == 1;
}

// Runs file work, turning an escaped exception into the run's error.
template <class Fn>
auto moved_file_work(Fn&& work) -> tl::expected<decltype(work()), AppError> {
    try {
        return std::forward<Fn>(work)();
    } catch (const std::exception& e) {
        return tl::unexpected(AppError::other(std::string(kMovedWorkerFailed) + e.what()));
    }
}

}  // namespace

tl::expected<std::vector<MoveCandidate>, AppError> move_candidates(db::Pool& pool, std::int64_t library_id,
                                                                   const std::vector<std::int64_t>& sizes) {
    const std::set<std::int64_t> distinct(sizes.begin(), sizes.end());
    const std::vector<std::int64_t> ascending(distinct.begin(), distinct.end());
    std::vector<MoveCandidate> candidates;
    if (ascending.empty()) return candidates;
    auto conn = pool.acquire();
    if (!conn) return tl::unexpected(AppError(conn.error()));
    for (std::size_t at = 0; at < ascending.size(); at += kMovedSizesPerQuery) {
        const std::size_t count = std::min(kMovedSizesPerQuery, ascending.size() - at);
        auto read = moved_read_chunk(**conn, library_id, std::span(ascending).subspan(at, count), candidates);
        if (!read) return tl::unexpected(AppError(read.error()));
    }
    return candidates;
}

tl::expected<std::vector<MovedFile>, AppError> apply_moves(db::Pool& pool, std::int64_t folder_id,
                                                           std::vector<MovedFile> moves,
                                                           const std::function<bool()>& keep_going) {
    if (moves.empty()) return moves;
    auto tx = db::Transaction::begin(pool);
    if (!tx) return tl::unexpected(AppError(tx.error()));
    std::vector<MovedFile> kept;
    {
        // Prepared once: preparing the update (and its triggers) again for every
        // move took most of a large run.
        auto follow = (*tx)->prepare(kMovedFollow);
        if (!follow) return tl::unexpected(AppError(follow.error()));
        for (std::size_t i = 0; i < moves.size(); ++i) {
            // Dropping the transaction rolls back what the run did so far.
            if (i % kMovedUpdatesBetweenStops == 0 && moved_stopped(keep_going)) return std::vector<MovedFile>{};
            // The condition on the old path drops a move whose row changed since it
            // was read, instead of overwriting another path.
            auto done = moved_follow_one(**tx, *follow, folder_id, moves[i]);
            if (!done) return tl::unexpected(AppError(done.error()));
            if (*done) kept.push_back(std::move(moves[i]));
        }
    }
    if (moved_stopped(keep_going)) return std::vector<MovedFile>{};
    if (auto committed = tx->commit(); !committed) return tl::unexpected(AppError(committed.error()));
    for (const MovedFile& move : kept)
        log::info(kMovedLogTarget, kMovedFollowed,
                  {{"track_id", move.track_id}, {"old_path", move.old_path}, {"new_path", move.new_path}});
    return kept;
}

tl::expected<std::vector<MovedFile>, AppError> detect_moved_files(const std::vector<std::string>& new_paths,
                                                                   db::Pool& pool, std::int64_t library_id,
                                                                   std::int64_t folder_id,
                                                                   const std::function<bool()>& keep_going) {
    auto read = moved_file_work([&] { return moved_file_sizes(new_paths, keep_going); });
    if (!read) return tl::unexpected(read.error());
    if (moved_stopped(keep_going)) return std::vector<MovedFile>{};
    std::vector<std::int64_t> sizes;
    sizes.reserve(read->size());
    for (const auto& size : *read)
        if (size) sizes.push_back(*size);
    if (sizes.empty()) return std::vector<MovedFile>{};
    auto candidates = move_candidates(pool, library_id, sizes);
    if (!candidates) return tl::unexpected(candidates.error());
    if (candidates->empty() || moved_stopped(keep_going)) return std::vector<MovedFile>{};
    // The paths are copied only once some row may have moved: on a first scan of
    // a large folder they would be another copy of every path it lists.
    const std::vector<NewFile> files = moved_sized_files(new_paths, *read);
    auto moves = moved_file_work([&] { return match_moved_files(files, *candidates, keep_going); });
    if (!moves) return tl::unexpected(moves.error());
    if (!*moves) return std::vector<MovedFile>{};
    return apply_moves(pool, folder_id, std::move(**moves), keep_going);
}

}  // namespace larkspin::scan::moved
