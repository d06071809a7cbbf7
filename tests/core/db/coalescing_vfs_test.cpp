// The file layer that gathers a write-ahead log's frames, on real database
// files: each commit whole and readable by another process the moment it
// returns, through transactions that spill pages early, roll back or restart
// the log; nothing committed lost when the process dies without closing; and
// a write that fails reported by the commit that needed it.
#include "core/db/coalescing_vfs.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/sqlite.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::db {
namespace {

// The sqlite3 program's answer: another process, on SQLite's own file layer.
std::string read_from_another_process(const std::filesystem::path& file, const std::string& sql) {
    const std::string command = "sqlite3 '" + file.string() + "' \"" + sql + "\"";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return "popen failed";
    std::string out;
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, pipe.get()) != nullptr) out += chunk;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::unique_ptr<SqliteConnection> open_wal(const std::filesystem::path& file) {
    auto conn = SqliteConnection::open_raw(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    if (!conn) return nullptr;
    if (!(*conn)->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL") ||
        !(*conn)->exec("CREATE TABLE IF NOT EXISTS t (n INTEGER, payload BLOB)"))
        return nullptr;
    return std::move(*conn);
}

// Runs `body` in a transaction and commits it as db::Transaction does: only
// the COMMIT's frames are gathered. A body that spills pages to the log writes
// those before the commit, straight through.
bool commit_gathered(SqliteConnection& conn, const std::string& body) {
    if (!conn.exec("BEGIN") || !conn.exec(body)) return false;
    const GatheredCommit gathered;
    return conn.exec("COMMIT").has_value();
}

TEST(CoalescingVfs, connections_open_through_the_layer) {
    test::TempDir dir;
    auto conn = open_wal(dir.path() / "data.db");
    ASSERT_TRUE(conn);
    sqlite3_vfs* vfs = nullptr;
    ASSERT_EQ(sqlite3_file_control(conn->raw(), "main", SQLITE_FCNTL_VFS_POINTER, &vfs), SQLITE_OK);
    ASSERT_NE(vfs, nullptr);
    EXPECT_STREQ(vfs->zName, coalescing_vfs_name());
}

struct Step {
    const char* what;
    const char* sql;
    const char* rows_and_sum;  // what another process reads right after
};

TEST(CoalescingVfs, every_commit_is_whole_for_another_process_as_soon_as_it_returns) {
    test::TempDir dir;
    const auto file = dir.path() / "data.db";
    auto conn = open_wal(file);
    ASSERT_TRUE(conn);
    const std::vector<Step> steps = {
        {"one frame", "INSERT INTO t VALUES (1, x'00')", "1|1"},
        {"hundreds of frames, more than one write's worth",
         "WITH RECURSIVE c(x) AS (SELECT 2 UNION ALL SELECT x + 1 FROM c WHERE x < 601)"
         " INSERT INTO t SELECT x, randomblob(3000) FROM c",
         "601|180901"},
        {"pages changed twice in one transaction",
         "UPDATE t SET payload = randomblob(2000) WHERE n % 2 = 0;"
         " UPDATE t SET payload = randomblob(2500) WHERE n % 3 = 0",
         "601|180901"},
        // A page cache of ten pages writes most of the transaction to the log
        // before its commit, and the commit writes some of those pages again,
        // in place.
        {"spilled before the commit",
         "PRAGMA cache_size = 10;"
         " WITH RECURSIVE c(x) AS (SELECT 602 UNION ALL SELECT x + 1 FROM c WHERE x < 1601)"
         " INSERT INTO t SELECT x, randomblob(3000) FROM c;"
         " UPDATE t SET payload = randomblob(1000) WHERE n % 5 = 0",
         "1601|1282401"},
        {"the log started again from its first frame",
         "PRAGMA wal_checkpoint(TRUNCATE); DELETE FROM t WHERE n > 1000", "1000|500500"},
        {"after a restart that kept the old log's length",
         "PRAGMA wal_checkpoint(RESTART); UPDATE t SET payload = randomblob(3500) WHERE n <= 300", "1000|500500"},
    };
    for (const auto& step : steps) {
        if (std::string_view(step.sql).starts_with("PRAGMA wal_checkpoint")) {
            const std::string sql = step.sql;
            const auto split = sql.find(';');
            ASSERT_TRUE(conn->exec(sql.substr(0, split))) << step.what;
            ASSERT_TRUE(commit_gathered(*conn, sql.substr(split + 1))) << step.what;
        } else {
            ASSERT_TRUE(commit_gathered(*conn, step.sql)) << step.what;
        }
        EXPECT_EQ(read_from_another_process(file, "SELECT COUNT(*), SUM(n) FROM t"), step.rows_and_sum) << step.what;
        EXPECT_EQ(read_from_another_process(file, "PRAGMA integrity_check"), "ok") << step.what;
    }
}

// A commit's last frame can land anywhere in the layer's buffer, its header
// the last thing that fits or its page the first of a new buffer. Commits of
// one to seventy pages cover every place; a second connection on SQLite's own
// layer reads each one and folds the log into the main file, as a checkpoint
// beside a writer does, so a page not yet written would be read or copied.
TEST(CoalescingVfs, commits_of_every_length_are_read_and_folded_whole_by_another_connection) {
    test::TempDir dir;
    const auto file = dir.path() / "data.db";
    auto writer = open_wal(file);
    ASSERT_TRUE(writer);
    sqlite3* reader_raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &reader_raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> reader(reader_raw, sqlite3_close);
    std::int64_t rows = 0;
    for (int pages = 1; pages <= 70; ++pages) {
        ASSERT_TRUE(commit_gathered(*writer, "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " +
                                                 std::to_string(pages) +
                                                 ") INSERT INTO t SELECT x, randomblob(3900) FROM c"));
        rows += pages;
        sqlite3_stmt* stmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(reader.get(), "SELECT COUNT(*), SUM(length(payload)) FROM t", -1, &stmt, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW) << pages << ": " << sqlite3_errmsg(reader.get());
        EXPECT_EQ(sqlite3_column_int64(stmt, 0), rows) << pages;
        EXPECT_EQ(sqlite3_column_int64(stmt, 1), rows * 3900) << pages;
        sqlite3_finalize(stmt);
        ASSERT_EQ(sqlite3_exec(reader.get(), "PRAGMA wal_checkpoint(PASSIVE)", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    EXPECT_EQ(read_from_another_process(file, "PRAGMA integrity_check"), "ok");
}

// A transaction too large for its page cache writes frames before it ends; when
// it rolls back, another connection's commit writes the same places of the
// log. Nothing of the first may reach the file after that.
TEST(CoalescingVfs, a_spilled_transaction_that_rolls_back_leaves_nothing_to_overwrite_a_later_commit) {
    test::TempDir dir;
    const auto file = dir.path() / "data.db";
    auto first = open_wal(file);
    auto second = open_wal(file);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(commit_gathered(*first, "INSERT INTO t VALUES (1, x'00')"));
    ASSERT_TRUE(first->exec("PRAGMA cache_size = 10; BEGIN;"
                            " WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 300)"
                            " INSERT INTO t SELECT -x, randomblob(3000) FROM c; ROLLBACK"));
    ASSERT_TRUE(commit_gathered(*second, "WITH RECURSIVE c(x) AS (SELECT 2 UNION ALL SELECT x + 1 FROM c WHERE x < 301)"
                                         " INSERT INTO t SELECT x, randomblob(3000) FROM c"));
    // The first connection's next calls on its log: a read, then a commit.
    ASSERT_TRUE(first->exec("SELECT COUNT(*) FROM t"));
    ASSERT_TRUE(commit_gathered(*first, "INSERT INTO t VALUES (302, x'00')"));
    EXPECT_EQ(read_from_another_process(file, "SELECT COUNT(*), SUM(n) FROM t"), "302|45753");
    EXPECT_EQ(read_from_another_process(file, "PRAGMA integrity_check"), "ok");
}

// The child commits and then ends without closing anything, as a killed
// process would; whatever the layer still held for an open transaction goes
// with it, and only that.
TEST(CoalescingVfs, a_process_that_dies_after_its_commits_keeps_every_one) {
    test::TempDir dir;
    const auto file = dir.path() / "data.db";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto conn = open_wal(file);
        if (!conn) ::_exit(2);
        for (int batch = 0; batch < 20; ++batch) {
            if (!commit_gathered(*conn, "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 50)"
                                        " INSERT INTO t SELECT x, randomblob(4000) FROM c"))
                ::_exit(3);
        }
        if (!conn->exec("PRAGMA cache_size = 10; BEGIN;"
                        " WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 500)"
                        " INSERT INTO t SELECT -1, randomblob(4000) FROM c"))
            ::_exit(4);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_from_another_process(file, "SELECT COUNT(*), SUM(n) FROM t"), "1000|25500");
    EXPECT_EQ(read_from_another_process(file, "PRAGMA integrity_check"), "ok");
}

// A file size limit makes the log's writes fail past its first frames; the
// commit must fail, and no other process may see any of its rows.
TEST(CoalescingVfs, a_write_that_fails_fails_the_commit) {
    test::TempDir dir;
    const auto file = dir.path() / "data.db";
    {
        auto conn = open_wal(file);
        ASSERT_TRUE(conn);
        ASSERT_TRUE(conn->exec("INSERT INTO t VALUES (7, x'00'); PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{256 * 1024, 256 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
        auto conn = open_wal(file);
        if (!conn) ::_exit(3);
        const bool done = commit_gathered(*conn, "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c"
                                                 " WHERE x < 200) INSERT INTO t SELECT x, randomblob(4000) FROM c");
        ::_exit(done ? 4 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "4: the commit reported success";
    EXPECT_EQ(read_from_another_process(file, "SELECT COUNT(*), SUM(n) FROM t"), "1|7");
    EXPECT_EQ(read_from_another_process(file, "PRAGMA integrity_check"), "ok");
}

}  // namespace
}  // namespace larkspin::db
