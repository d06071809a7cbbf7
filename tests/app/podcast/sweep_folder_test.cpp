/*
 * Runs the folder sweep on real files in a temporary folder, with rows and recorded names made up
 * by hand. The names found by list_episode_files go on to clean_folder together with the database
 * rows and a callback that tells whether an id is still downloading. The tests then compare the
 * returned result with what is left on disk.
 */
#include "app/podcast/sweep_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "support/temp_dir.hpp"

namespace larkspin::podcast::downloads {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& file) { std::ofstream(file) << "x"; }

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

TEST(SweepFolder, LeavesRecordedAndRunningFilesAndRemovesTheRest) {
    test::TempDir dir;
    for (const char* name : {"12.part", "13.mp3", "14.mp3", "notes.txt", "15.part", "x12.mp3", "12.tar.gz",
                             "18.4711-0.mp3.partial", "15.4711-1.ogg.partial", "x.1-0.mp3.partial"})
        touch(dir.path() / name);
    const auto names = list_episode_files(dir.path());
    // Only "<digits>.<letters and digits>" names are episode files: a name with a
    // second dot, such as an atomic writer's partial, is never looked at.
    EXPECT_EQ(sorted(names), (std::vector<std::string>{"12.part", "13.mp3", "14.mp3", "15.part"}));

    std::vector<std::int64_t> asked;
    const RunningDownload running = [&](std::int64_t id) {
        // Keeps the ids it is asked about, so the test can also show which lookups were not made.
        asked.push_back(id);
        return id == 15;
    };
    const std::vector<DownloadRow> rows = {{13, "13.mp3"}};
    // 12.part goes because id 12 is not running, and 14.mp3 because its name is not recorded.
    // 15.part stays, since the callback answers true for 15.
    const auto result = clean_folder(dir.path(), names, {"13.mp3"}, rows, running, true);
    EXPECT_EQ(result, (CleanResult{1, 1, {}}));
    EXPECT_EQ(sorted(list_episode_files(dir.path())),
              (std::vector<std::string>{"13.mp3", "15.part"}));
    for (const char* kept : {"notes.txt", "x12.mp3", "12.tar.gz", "18.4711-0.mp3.partial", "x.1-0.mp3.partial"})
        EXPECT_TRUE(fs::exists(dir.path() / kept)) << kept;
    EXPECT_EQ(std::count(asked.begin(), asked.end(), 13), 0);  // a recorded name needs no look at the queue
}

TEST(SweepFolder, RowsWithoutFileOnlyWhenTheFolderCanBeListedAndRowsAreChecked) {
    test::TempDir dir;
    touch(dir.path() / "13.mp3");
    const std::vector<DownloadRow> rows = {{16, "16.mp3"}, {13, "13.mp3"}, {17, "17.part"}};
    const std::set<std::string> recorded = {"16.mp3", "13.mp3", "17.part"};
    const auto none = [](std::int64_t) { return false; };
    // Only 13 has its file, so ids 16 and 17 come back.
    EXPECT_EQ(clean_folder(dir.path(), list_episode_files(dir.path()), recorded, rows, none, true).rows_without_file,
              (std::vector<std::int64_t>{16, 17}));
    // With the last argument false, the empty name list must not be read as three lost files.
    EXPECT_TRUE(clean_folder(dir.path(), {}, recorded, rows, none, false).rows_without_file.empty());

    const auto missing = dir.path() / "gone";
    EXPECT_TRUE(list_episode_files(missing).empty());
    // A folder that is not there gives an empty result even with the last argument true, so its
    // absence does not make the recorded rows look lost.
    EXPECT_EQ(clean_folder(missing, {}, recorded, rows, none, true), CleanResult{});
}

}  // namespace
}  // namespace larkspin::podcast::downloads
