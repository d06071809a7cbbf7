/*
 * Derives the list of cache folders from the profile ids in the database, not from what lies on
 * disk, and adds up the sizes of such a list.
 */
#include "app/storage/sizes.hpp"

#include "app/storage/measure.hpp"
#include "core/db/pool.hpp"
#include "core/db/single_value.hpp"

namespace larkspin::storage::sizes {

namespace {

constexpr std::string_view kProfileIdsInOrder = "SELECT id FROM profile ORDER BY id";

}  // namespace

tl::expected<std::vector<std::int64_t>, DatabaseError> profile_ids(db::Pool& app_pool) {
    return app_pool.with_connection(
        [](db::SqliteConnection& conn) -> tl::expected<std::vector<std::int64_t>, DatabaseError> {
            auto stmt = conn.prepare(kProfileIdsInOrder);
            if (!stmt) return tl::unexpected(stmt.error());
            std::vector<std::int64_t> out;
            // A read that fails midway discards the ids gathered so far: the caller gets the full
            // list or an error.
            if (auto read = db::append_int64_column(*stmt, out); !read) return tl::unexpected(read.error());
            return out;
        });
}

tl::expected<std::vector<CacheFolder>, DatabaseError> cache_breakdown(const AppPaths& paths, db::Pool& app_pool) {
    auto ids = profile_ids(app_pool);
    if (!ids) return tl::unexpected(ids.error());
    return cleanup::left_behind_list(paths, *ids);
}

std::uint64_t total_bytes(const std::vector<CacheFolder>& folders) {
    FolderSize total;
    // Each folder is walked to its full depth on every call, and a file below two listed folders
    // would count twice.
    for (const auto& folder : folders) add_folder_size(total, folder_size(folder.folder));
    return total.bytes;
}

}  // namespace larkspin::storage::sizes
