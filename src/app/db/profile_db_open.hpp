#pragma once
// Opening a profile's database "data.db": the profile pool, carrying exactly this
// build's profile schema, with "app.db" attached as `app`. Used by the state
// initialisation, profile creation, switch and import. Blocking.
#include <filesystem>
#include <memory>

#include <tl/expected.hpp>

#include "app/error.hpp"
#include "core/db/pool.hpp"

namespace larkspin::profile_db {

// Creates the folder, connects (attach and hooks included), refuses a database a
// newer or different build wrote, heals line-ending checksums, backs up before
// pending migrations (asking through the installed prompt), migrates, and starts
// the pinyin backfill in the background. On failure no connection stays open.
tl::expected<std::shared_ptr<db::Pool>, AppError> open(const std::filesystem::path& db_path,
                                                       const std::filesystem::path& app_db_path);

}  // namespace larkspin::profile_db
