/*
 * Gives each test its own pair of database files: a constructor copies them into a temporary
 * folder and then opens the pool on them. The builders write rows through one shared helper, which
 * uses the connection of an open batch if there is one and otherwise borrows from the pool for
 * that call. save_to() gives up the pool, so it must be the last use of the object. The inserting
 * helpers report database errors as test failures and don't throw, while a failed file copy does
 * throw.
 */
#pragma once
// A real profile database in a temporary folder, built by the migration sets,
// reached through a profile pool as the program reaches it, with small builders
// for library content.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/db/pool.hpp"
#include "core/db/profile_connection.hpp"
#include "core/db/sqlite.hpp"
#include "support/migration_folder.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::test {

// A failed ASSERT returns from this function only, so the caller runs on unless it checks for a
// fatal failure itself. The same holds for the other void helpers here.
inline void build_database(const std::filesystem::path& file, const std::filesystem::path& migrations) {
    auto conn = db::SqliteConnection::open(file);
    ASSERT_TRUE(conn) << conn.error().message;
    auto applied = apply_migration_folder(**conn, migrations);
    ASSERT_TRUE(applied) << applied.error();
}

// Copies the two freshly migrated databases into `to`.
inline void copy_migrated_databases(const std::filesystem::path& to) {
    auto migrated = migrated_databases();
    ASSERT_TRUE(migrated) << migrated.error();
    for (const char* file : {"app.db", "data.db"}) std::filesystem::copy_file(*migrated / file, to / file);
}

// Designated initialisers must follow the order of declaration, so moving a field breaks the
// callers that name it. Optionals left unset are passed on unset, apart from file_path, for which
// track() makes up a path.
struct TrackSpec {
    std::int64_t library_id = 0;
    std::string title;
    std::optional<std::int64_t> album_id;
    std::optional<std::int64_t> primary_artist;
    std::optional<std::int64_t> folder_id;
    std::optional<std::int64_t> disc_number;
    std::optional<std::int64_t> track_number;
    std::optional<std::int64_t> year;
    std::optional<std::int64_t> rating;
    std::int64_t duration_ms = 200'000;
    std::int64_t added_at = 1'000;
    bool available = true;
    std::optional<std::string> file_path;
    std::optional<std::string> musical_key;
    std::optional<std::int64_t> artwork_id;
};

class ProfileDb {
public:
    // Durable is declared further down; that works because constructor initialisers are compiled
    // as if the class were complete.
    ProfileDb() : ProfileDb(Durable{true}) {}

    // Whether each commit waits for the disk. A database that only exists to be
    // copied once it is closed (a generated fixture) need not: thousands of
    // single-row commits then take milliseconds instead of seconds.
    struct Durable {
        bool wait_for_disk = true;
    };
    explicit ProfileDb(Durable durable) {
        // The files must be in place before the pool opens on them. In the other order the copy
        // could meet files the pool had created, and copy_file fails on an existing target.
        copy_migrated_databases(dir_.path());
        open_pool(durable.wait_for_disk);
    }

    // A copy of the databases that save_to() left in `from`.
    explicit ProfileDb(const std::filesystem::path& from) {
        for (const auto& entry : std::filesystem::directory_iterator(from)) {
            if (is_database_file(entry.path())) std::filesystem::copy_file(entry.path(), dir_.path() / entry.path().filename());
        }
        open_pool();
    }

    // Closes the databases and copies their files into `to`; nothing else may use
    // the pool any more.
    void save_to(const std::filesystem::path& to) {
        // Connections have to be closed before the copy, or a file could be caught with changes
        // still outside it. An open Batch must have ended by now, since it holds a connection with
        // an uncommitted transaction. Afterwards pool_ is null and the builders can't be used.
        pool_.reset();
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
            // The target folder must not hold files of these names yet, as copy_file throws
            // instead of overwriting.
            if (is_database_file(entry.path())) std::filesystem::copy_file(entry.path(), to / entry.path().filename());
        }
    }

    // Holds one connection in one transaction while it lives, and the builders
    // below write through it: a generated library of thousands of rows then
    // writes its pages once instead of once per row. Commits when dropped.
    class Batch {
    public:
        // One batch at a time: a second would replace the held connection while its transaction is
        // still open. If no connection can be had, held_ stays empty, the builders go on through
        // the pool and the destructor does nothing.
        explicit Batch(ProfileDb& db) : db_(db) {
            auto conn = db.pool_->acquire();
            if (!conn) {
                ADD_FAILURE() << conn.error().message;
                return;
            }
            db.held_.emplace(std::move(*conn));
            // IMMEDIATE takes the write lock at once. SQLite allows a single writer, so until the
            // commit the builders have to write through this connection and not through another
            // one of the pool.
            auto begun = (*db.held_)->exec("BEGIN IMMEDIATE");
            if (!begun) ADD_FAILURE() << begun.error().message;
        }
        ~Batch() {
            if (!db_.held_) return;
            // The commit comes before the reset, so the connection isn't given up with its
            // transaction still open.
            auto done = (*db_.held_)->exec("COMMIT");
            if (!done) ADD_FAILURE() << done.error().message;
            db_.held_.reset();
        }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        // A reference, so the batch has to end before the ProfileDb does.
        ProfileDb& db_;
    };

    db::Pool& pool() { return *pool_; }
    // A copy kept by the caller keeps the pool alive, so save_to() closes the databases only once
    // such copies are gone.
    std::shared_ptr<db::Pool> shared_pool() { return pool_; }
    const std::filesystem::path& dir() const { return dir_.path(); }

    template <class... Values>
    void exec(std::string_view sql, const Values&... values) {
        // Declared before the statement and so destroyed after it: a borrowed connection stays out
        // of the pool until the statement is done with.
        auto conn = connection();
        ASSERT_TRUE(conn) << conn.error();
        // Cached: a fixture repeats a few texts thousands of times, and preparing
        // an insert recompiles every trigger on the table.
        auto stmt = conn->bound(sql, values...);
        ASSERT_TRUE(stmt) << stmt.error().message << " in " << sql;
        auto done = (*stmt)->run();
        ASSERT_TRUE(done) << done.error().message << " in " << sql;
    }

    template <class... Values>
    std::int64_t insert(std::string_view sql, const Values&... values) {
        auto conn = connection();
        // ASSERT can't be used in a function that returns a value, so each check is an EXPECT
        // followed by a return of 0, which stands for no row id.
        EXPECT_TRUE(conn) << conn.error();
        if (!conn) return 0;
        auto stmt = conn->bound(sql, values...);
        EXPECT_TRUE(stmt) << stmt.error().message << " in " << sql;
        if (!stmt) return 0;
        auto done = (*stmt)->run();
        EXPECT_TRUE(done) << done.error().message << " in " << sql;
        // SQLite keeps the last row id per connection, so it must be asked of the very connection
        // that ran the insert.
        return conn->last_insert_rowid();
    }

    // The first column of the first row, or none for no row or NULL.
    template <class... Values>
    std::optional<std::int64_t> integer(std::string_view sql, const Values&... values) {
        auto conn = connection();
        if (!conn) return std::nullopt;
        auto stmt = conn->prepare(sql);
        EXPECT_TRUE(stmt) << stmt.error().message;
        if (!stmt || !stmt->bind_all(values...)) return std::nullopt;
        auto row = stmt->step();
        // The order counts: first a failed step, then no row, and only with a row may the column
        // be looked at.
        if (!row || !*row || stmt->column_is_null(0)) return std::nullopt;
        return stmt->column_int64(0);
    }

    template <class... Values>
    std::optional<std::string> text(std::string_view sql, const Values&... values) {
        // Works like integer(), except that a NULL is left to column_text().
        auto conn = connection();
        if (!conn) return std::nullopt;
        auto stmt = conn->prepare(sql);
        EXPECT_TRUE(stmt) << stmt.error().message;
        if (!stmt || !stmt->bind_all(values...)) return std::nullopt;
        auto row = stmt->step();
        if (!row || !*row) return std::nullopt;
        return stmt->column_text(0);
    }

    std::int64_t library(std::string_view name, std::int64_t updated_at = 1) {
        return insert("INSERT INTO library (name, created_at, updated_at) VALUES (?, ?, ?)", name, updated_at,
                      updated_at);
    }
    std::int64_t folder(std::int64_t library_id, std::string_view path) {
        return insert("INSERT INTO library_folder (library_id, path) VALUES (?, ?)", library_id, path);
    }
    std::int64_t artist(std::string_view name) {
        // SQLite's built-in lower() changes ASCII letters only, so an accented capital stays as it
        // is in the canonical name.
        return insert("INSERT INTO artist (name, canonical_name) VALUES (?, lower(?))", name, name);
    }
    std::int64_t album(std::string_view title, std::optional<std::int64_t> artist_id,
                       std::optional<std::int64_t> artwork_id = std::nullopt) {
        return insert("INSERT INTO album (title, canonical_title, artist_id, artwork_id) VALUES (?, lower(?), ?, ?)",
                      title, title, artist_id, artwork_id);
    }
    std::int64_t artwork(std::string_view hash, std::string_view format = "jpg") {
        return insert("INSERT INTO artwork (hash, format, source, created_at) VALUES (?, ?, 'embedded', 0)", hash,
                      format);
    }
    std::int64_t track(const TrackSpec& t) {
        // The argument of value_or is evaluated even when a path is given, so serial_ counts every
        // track: if the first has its own path, the second becomes /music/2.flac.
        const std::string path = t.file_path.value_or("/music/" + std::to_string(++serial_) + ".flac");
        // The values must follow the column list, where track_number stands before disc_number,
        // the reverse of TrackSpec. All tracks share the hash 'h', so they can't be told apart by
        // it.
        const std::int64_t id = insert(
            "INSERT INTO track (library_id, folder_id, file_path, file_hash, file_size, file_modified, title, album_id,"
            " primary_artist, track_number, disc_number, year, duration_ms, added_at, is_available, rating,"
            " musical_key, artwork_id) VALUES (?, ?, ?, 'h', 1000, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            t.library_id, t.folder_id, path, t.title, t.album_id, t.primary_artist, t.track_number, t.disc_number,
            t.year, t.duration_ms, t.added_at, std::int64_t{t.available ? 1 : 0}, t.rating, t.musical_key,
            t.artwork_id);
        // The primary artist is also the credit at position 0, so a test that adds further artists
        // starts at 1.
        if (t.primary_artist) credit(id, *t.primary_artist, 0);
        return id;
    }
    void credit(std::int64_t track_id, std::int64_t artist_id, std::int64_t position) {
        exec("INSERT INTO track_artist (track_id, artist_id, role, position) VALUES (?, ?, 'main', ?)", track_id,
             artist_id, position);
    }
    // The time comes before the position, and since both are integers, swapping them compiles
    // without complaint.
    std::int64_t playlist(std::string_view name, std::int64_t updated_at = 1, std::int64_t position = 0,
                          bool smart = false) {
        return insert(
            "INSERT INTO playlist (name, is_smart, position, created_at, updated_at) VALUES (?, ?, ?, ?, ?)", name,
            std::int64_t{smart ? 1 : 0}, position, updated_at, updated_at);
    }
    // The position is stored as given, which lets a test leave gaps.
    void entry(std::int64_t playlist_id, std::int64_t track_id, std::int64_t position) {
        exec("INSERT INTO playlist_track (playlist_id, track_id, position, added_at) VALUES (?, ?, ?, 0)", playlist_id,
             track_id, position);
    }

private:
    static bool is_database_file(const std::filesystem::path& file) {
        const std::string name = file.filename().string();
        // Matching by prefix takes along files SQLite keeps beside a database, such as
        // data.db-wal, which may hold part of its content.
        return name.starts_with("app.db") || name.starts_with("data.db");
    }

    // The connection a builder uses: the open batch's, or one of the pool's.
    class Use {
    public:
        explicit Use(ProfileDb& db) {
            if (db.held_) {
                // own_ stays empty here, so the end of this object doesn't give back the batch's
                // connection.
                conn_ = &**db.held_;
                return;
            }
            auto conn = db.pool_->acquire();
            if (!conn) {
                error_ = conn.error().message;
                return;
            }
            // The connection is moved into own_ first and the pointer taken from there, because
            // the local conn is gone after the constructor.
            own_.emplace(std::move(*conn));
            conn_ = &**own_;
        }
        explicit operator bool() const { return conn_ != nullptr; }
        const std::string& error() const { return error_; }
        db::SqliteConnection* operator->() const { return conn_; }

    private:
        std::optional<db::PooledConnection> own_;
        db::SqliteConnection* conn_ = nullptr;
        std::string error_;
    };
    // The object is built directly in the caller's variable, without a copy or move that could
    // part conn_ from own_.
    Use connection() { return Use(*this); }

    void open_pool(bool wait_for_disk = true) {
        auto options = profile_db::pool_options(dir_.path() / "data.db", dir_.path() / "app.db");
        if (!wait_for_disk) options.synchronous = "OFF";
        auto pool = db::Pool::open(options);
        // After a failure pool_ stays null and the test is marked as failed.
        if (!pool) ADD_FAILURE() << pool.error().message;
        else pool_ = *pool;
    }

    // Members are destroyed in reverse: the held connection goes first, then the pool, and the
    // folder object last, when this class no longer has files open in it.
    TempDir dir_;
    std::shared_ptr<db::Pool> pool_;
    std::optional<db::PooledConnection> held_;
    int serial_ = 0;
};

}  // namespace larkspin::test
