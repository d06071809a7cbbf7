/*
 * Keeps a user-chosen clip as a file named by its content hash, plus one database row that names
 * the hash. The callers supply the SQL, so the same four functions serve any table of that shape.
 * Storing places the file first and the row second, while finding reads the row first and then
 * searches the folders. Failures inside the connection callbacks are turned into AppError once the
 * callback has returned.
 */
#include "app/library/media/manual_video.hpp"

#include <string>
#include <utility>

#include "app/library/media/asset_scope.hpp"
#include "app/library/media/library_media.hpp"
#include "core/base/clock.hpp"
#include "core/db/pool.hpp"

namespace larkspin::library::manual_video {

namespace fs = std::filesystem;

tl::expected<void, AppError> store(db::Pool& pool, std::string_view upsert_sql, std::int64_t id,
                                   const StoreTarget& target, const fs::path& source) {
    // This may already be app_dir, in which case place_clip has no second folder to try.
    const auto dir = library_media::prepare_media_dir(target.app_dir, target.preferred_dir);
    auto hash = library_media::place_clip(dir, target.app_dir, source, library_media::kClipSizeLimit);
    if (!hash) return tl::unexpected(std::move(hash.error()));
    // The statement's placeholders must stand in the order id, hash, time.
    auto done = pool.with_connection(
        [&](db::SqliteConnection& conn) { return conn.execute(upsert_sql, id, *hash, clock::now_ms()); });
    if (!done) return tl::unexpected(AppError(std::move(done.error())));
    return {};
}

tl::expected<Found, AppError> find(db::Pool& pool, std::string_view select_sql, std::int64_t id,
                                   const std::vector<fs::path>& dirs, const fs::path& app_dir,
                                   const framework::AppHandle& app) {
    auto row = pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::optional<std::pair<std::string, std::string>>, DatabaseError> {
            auto stmt = conn.bound(select_sql, id);
            if (!stmt) return tl::unexpected(stmt.error());
            auto more = (*stmt)->step();
            if (!more) return tl::unexpected(more.error());
            // No row is a successful answer, kept apart from a failed read.
            if (!*more) return std::nullopt;
            return std::make_pair((*stmt)->column_text(0).value_or(""), (*stmt)->column_text(1).value_or(""));
        });
    if (!row) return tl::unexpected(AppError(std::move(row.error())));
    if (!*row) return Found{};
    // The row's two columns serve as file stem and extension, so a hash "ab12" with format "mp4"
    // is searched as "ab12.mp4". A row whose file is gone still gives has_row true, with an empty
    // file.
    Found found{true, library_media::find_track_media(dirs, (*row)->first, (*row)->second)};
    // The paths are compared as written, not by the folder on disk, so another spelling of app_dir
    // counts as outside.
    if (found.file && found.file->parent_path() != app_dir) library_media::allow_media_dir(app, found.file->parent_path());
    return found;
}

// Drops the row and leaves the file, which another id may still use, since equal clips share one
// hash name.
tl::expected<void, AppError> remove(db::Pool& pool, std::string_view delete_sql, std::int64_t id) {
    auto done = pool.with_connection([&](db::SqliteConnection& conn) { return conn.execute(delete_sql, id); });
    if (!done) return tl::unexpected(AppError(std::move(done.error())));
    return {};
}

tl::expected<bool, AppError> exists(db::Pool& pool, std::string_view exists_sql, std::int64_t id) {
    auto value = pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<bool, DatabaseError> {
        auto stmt = conn.bound(exists_sql, id);
        if (!stmt) return tl::unexpected(stmt.error());
        auto more = (*stmt)->step();
        if (!more) return tl::unexpected(more.error());
        // A statement that yields no row answers false, just as a 0 does.
        return *more && (*stmt)->column_int64(0) != 0;
    });
    if (!value) return tl::unexpected(AppError(std::move(value.error())));
    return *value;
}

}  // namespace larkspin::library::manual_video
