// The commit watch on real database files: commits from another connection of
// this process and from another process, in WAL mode and in rollback-journal
// mode, with the log restarted by a checkpoint in between.
#include "core/db/data_version.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "core/db/sqlite.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::db {
namespace {

// A write made by the sqlite3 program: another process, another lock owner.
void commit_from_another_process(const std::filesystem::path& file, const std::string& sql) {
    const std::string command = "sqlite3 '" + file.string() + "' \"" + sql + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

struct WatchCase {
    const char* name;
    const char* journal_mode;
};

class CommitWatchModes : public ::testing::TestWithParam<WatchCase> {};

TEST_P(CommitWatchModes, every_commit_moves_the_version_and_nothing_else_does) {
    test::TempDir dir;
    const auto file = dir.path() / "data.db";
    auto writer = SqliteConnection::open_raw(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(writer);
    ASSERT_TRUE((*writer)->exec(std::string("PRAGMA journal_mode=") + GetParam().journal_mode));
    ASSERT_TRUE((*writer)->exec("CREATE TABLE t (v INTEGER)"));
    auto watch = CommitWatch::open(file);
    ASSERT_TRUE(watch);

    auto version = (*watch)->version();
    ASSERT_TRUE(version);
    // Each step: a few calls with nothing committed (the same version every
    // time), then one commit (a new version at the very next call).
    const std::vector<std::function<void()>> commits = {
        [&] { ASSERT_TRUE((*writer)->exec("INSERT INTO t VALUES (1)")); },
        [&] { commit_from_another_process(file, "INSERT INTO t VALUES (2);"); },
        [&] { ASSERT_TRUE((*writer)->exec("BEGIN; UPDATE t SET v = v + 1; COMMIT")); },
        // The log starts again from its first frame after a full checkpoint.
        [&] {
            ASSERT_TRUE((*writer)->exec("PRAGMA wal_checkpoint(TRUNCATE)"));
            ASSERT_TRUE((*writer)->exec("INSERT INTO t VALUES (3)"));
        },
        [&] { commit_from_another_process(file, "DELETE FROM t WHERE v = 3;"); },
    };
    for (std::size_t step = 0; step < commits.size(); ++step) {
        for (int quiet = 0; quiet < 3; ++quiet) {
            auto same = (*watch)->version();
            ASSERT_TRUE(same);
            EXPECT_EQ(*same, *version) << "step " << step << ": moved without a commit";
        }
        commits[step]();
        auto moved = (*watch)->version();
        ASSERT_TRUE(moved);
        EXPECT_NE(*moved, *version) << "step " << step << ": the commit went unseen";
        version = moved;
    }
    // A rolled-back transaction commits nothing.
    ASSERT_TRUE((*writer)->exec("BEGIN; INSERT INTO t VALUES (9); ROLLBACK"));
    auto after_rollback = (*watch)->version();
    ASSERT_TRUE(after_rollback);
    EXPECT_EQ(*after_rollback, *version);
}

INSTANTIATE_TEST_SUITE_P(Journals, CommitWatchModes,
                         ::testing::Values(WatchCase{"wal", "WAL"}, WatchCase{"rollback", "DELETE"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace larkspin::db
