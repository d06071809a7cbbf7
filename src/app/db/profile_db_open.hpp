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

// An opened profile database: its pool and the background passes that every
// open starts (the pinyin backfill, the MP4 bit-depth mend). The passes stop and
// are joined before the handle lets go of the pool; close() does both at once.
struct ProfileDb {
    std::shared_ptr<db::Pool> pool;
    pinyin_backfill::Task backfill;
    BackgroundTask bit_depth_mend;

    db::Pool& operator*() const { return *pool; }
    db::Pool* operator->() const { return pool.get(); }
    void close() {
        backfill.stop_and_wait();
        bit_depth_mend.stop_and_wait();
        pool->close();
    }
};

// Creates the folder, connects (attach and hooks included), refuses a database a
// newer or different build wrote, heals line-ending checksums, backs up before
// pending migrations (asking through the installed prompt), migrates, and starts
// the background passes. On failure no connection stays open.
tl::expected<ProfileDb, AppError> open(const std::filesystem::path& db_path,
                                                       const std::filesystem::path& app_db_path);

// The same open for a database that came from outside (an imported archive):
// every connection distrusts the schema (db::distrust_schema) before the checks
// and migrations run on it. For the import's own use; the profile's later opens
// are ordinary ones.
tl::expected<ProfileDb, AppError> open_untrusted(const std::filesystem::path& db_path,
                                                 const std::filesystem::path& app_db_path);

}  // namespace larkspin::profile_db
