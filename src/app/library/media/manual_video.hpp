#pragma once
// The user's own canvas or motion-cover file: stored once under the hash of its
// bytes (beside the music or in the profile's own folder) and remembered by one
// row keyed by the track or album; found again in the same folders, library
// folders first.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin::db {
class Pool;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::library::manual_video {

// Where a file goes: the library media folder when one is preferred and can be
// made, else `app_dir`.
struct StoreTarget {
    std::filesystem::path app_dir;
    std::optional<std::filesystem::path> preferred_dir;
};

// Places `source` (an MP4 within the clip size limit) in the target and runs
// `upsert_sql` with (id, hash, now in Unix ms). Fails with the placement's or the
// database's error; the row is untouched then. Blocking.
tl::expected<void, AppError> store(db::Pool& pool, std::string_view upsert_sql, std::int64_t id,
                                   const StoreTarget& target, const std::filesystem::path& source);

// What find() met: a row or none, and the file when a folder holds it.
struct Found {
    bool has_row = false;
    std::optional<std::filesystem::path> file;
};

// Runs `select_sql` (hash, format of one row keyed by `id`) and looks for the
// file in `dirs` in order. A file found outside `app_dir` has its folder opened
// to the asset protocol. Fails with the database error. Blocking.
tl::expected<Found, AppError> find(db::Pool& pool, std::string_view select_sql, std::int64_t id,
                                   const std::vector<std::filesystem::path>& dirs,
                                   const std::filesystem::path& app_dir, const framework::AppHandle& app);

// Runs `sql` with the id (a delete, or an exists test whose 0 or 1 is answered).
tl::expected<void, AppError> remove(db::Pool& pool, std::string_view delete_sql, std::int64_t id);
tl::expected<bool, AppError> exists(db::Pool& pool, std::string_view exists_sql, std::int64_t id);

}  // namespace larkspin::library::manual_video
