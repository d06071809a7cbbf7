// The file-name tests of the disk-usage report.
#include "app/storage/disk_usage_files.hpp"

#include <gtest/gtest.h>

namespace larkspin::storage::disk_usage {
namespace {

// Each row goes through all three predicates, so it also pins what a name must not be taken for:
// no path here counts as two kinds.
TEST(DiskUsageFiles, SortNamesIntoDatabasesSnapshotsAndBackups) {
    struct Case {
        const char* path;
        bool database;
        bool snapshot;
        bool backup;
    };
    // The folder part does not matter, but case does: APP.DB fails. A snapshot needs both the
    // .db.pre- part and a final .bak, so app.db.pre- and data.db.pre-x.bak.tmp miss.
    // weekly.larkspin.partial still counts as a backup, although weekly.partial does not.
    const Case cases[] = {
        {"/d/data.db-wal", true, false, false},
        {"/d/app.db-shm", true, false, false},
        {"profiles/3/data.db", true, false, false},
        {"data.db.bak", false, false, false},
        {"app.dbx", false, false, false},
        {"APP.DB", false, false, false},
        {"/d/app.db.pre-20260101.bak", false, true, false},
        {"data.db.pre-x.bak", false, true, false},
        {"app.db.pre-", false, false, false},
        {"data.db.pre-x.bak.tmp", false, false, false},
        {"/b/weekly.larkspin", false, false, true},
        {"weekly.larkspin.partial", false, false, true},
        {"weekly.partial", false, false, false},
        {"weekly.LARKSPIN", false, false, false},
        {"/d/", false, false, false},
        {"/d/data.db-\xFF", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_database_file(c.path), c.database) << c.path;
        EXPECT_EQ(is_database_snapshot(c.path), c.snapshot) << c.path;
        EXPECT_EQ(is_backup_archive(c.path), c.backup) << c.path;
    }
}

}  // namespace
}  // namespace larkspin::storage::disk_usage
