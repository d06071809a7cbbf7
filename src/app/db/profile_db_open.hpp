#pragma once
// Opening a profile's database "data.db": the profile pool, carrying exactly this
// build's profile schema, with "app.db" attached as `app`. Used by the state
// initialisation, profile creation, switch and import. Blocking.
#include <filesystem>
#include <memory>

#include <tl/expected.hpp>

#include "app/db/pinyin_backfill.hpp"
#include "app/base/error.hpp"
#include "core/db/pool.hpp"

namespace larkspin::profile_db {

// An opened profile database: its pool and the background pinyin backfill that
// every open starts. The backfill stops and is joined before the handle lets go of
// the pool; close() does both at once.
struct ProfileDb {
    std::shared_ptr<db::Pool> pool;
    pinyin_backfill::Task backfill;

    db::Pool& operator*() const { return *pool; }
    db::Pool* operator->() const { return pool.get(); }
    void close() {
        backfill.stop_and_wait();
        pool->close();
    }
};

// Creates the folder, connects (attach and hooks included), refuses a database a
// newer or different build wrote, heals line-ending checksums, backs up before
// pending migrations (asking through the installed prompt), migrates, and starts
// the pinyin backfill in the background. On failure no connection stays open.
tl::expected<ProfileDb, AppError> open(const std::filesystem::path& db_path,
                                                       const std::filesystem::path& app_db_path);

}  // namespace larkspin::profile_db
