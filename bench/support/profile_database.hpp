#pragma once
// A fresh profile database in a temporary folder, as a new profile of the
// program has it: "app.db" and "data.db" carrying this build's compiled-in
// schemas (applied by the program's own migration runner), reached through a
// profile pool with "app.db" attached, plus one library with one folder row.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/db/app_db_open.hpp"
#include "app/db/migration.hpp"
#include "app/db/migrator.hpp"
#include "core/db/pool.hpp"
#include "core/db/profile_connection.hpp"
#include "support/temp_folder.hpp"

namespace larkspin::bench {

class ProfileDatabase {
public:
    // Throws std::runtime_error when a schema cannot be built. `profile_set` is
    // the shipped set unless a benchmark compares with an earlier schema.
    explicit ProfileDatabase(const migrations::MigrationSet& profile_set = migrations::profile_migrations()) {
        const auto app_db = dir_.path() / "app.db";
        {
            auto app_pool = open_pool(app_db::pool_options(app_db));
            migrate(*app_pool, migrations::app_migrations(), "app.db");
            app_pool->close();
        }
        pool_ = open_pool(profile_db::pool_options(dir_.path() / "data.db", app_db));
        migrate(*pool_, profile_set, "data.db");
    }
    ~ProfileDatabase() {
        if (pool_) pool_->close();
    }
    ProfileDatabase(const ProfileDatabase&) = delete;
    ProfileDatabase& operator=(const ProfileDatabase&) = delete;

    db::Pool& pool() { return *pool_; }
    const std::filesystem::path& dir() const { return dir_.path(); }

    // A library named `name` with one folder at `path`; answers the folder's id.
    std::int64_t library_folder(std::string_view name, const std::filesystem::path& path) {
        const std::int64_t library =
            insert("INSERT INTO library (name, created_at, updated_at) VALUES (?, 1, 1)", name);
        return insert("INSERT INTO library_folder (library_id, path) VALUES (?, ?)", library, path.string());
    }

private:
    static std::shared_ptr<db::Pool> open_pool(db::PoolOptions options) {
        auto pool = db::Pool::open(std::move(options));
        if (!pool) throw std::runtime_error("cannot open a pool: " + pool.error().message);
        return *pool;
    }

    static void migrate(db::Pool& pool, const migrations::MigrationSet& set, std::string_view what) {
        if (auto done = migrator::run(pool, set); !done)
            throw std::runtime_error("cannot migrate " + std::string(what) + ": " + done.error().message);
    }

    template <class... Values>
    std::int64_t insert(std::string_view sql, const Values&... values) {
        auto conn = pool_->acquire();
        if (!conn) throw std::runtime_error(conn.error().message);
        if (auto done = (*conn)->execute(sql, values...); !done)
            throw std::runtime_error(done.error().message + " in " + std::string(sql));
        return (*conn)->last_insert_rowid();
    }

    TempFolder dir_;
    std::shared_ptr<db::Pool> pool_;
};

}  // namespace larkspin::bench
