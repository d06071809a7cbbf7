// Pruning, emptying and measuring a media cache folder of real files whose
// last-write times the test sets.
#include "core/artwork/motion_cache/cache_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace larkspin::motion_cache {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct CacheFile {
    std::string name;
    std::size_t size;
    std::chrono::seconds age;  // last written this long before now
};

void make_files(const fs::path& folder, const std::vector<CacheFile>& files) {
    const auto now = fs::file_time_type::clock::now();
    for (const auto& f : files) {
        std::ofstream(folder / f.name, std::ios::binary) << std::string(f.size, 'x');
        fs::last_write_time(folder / f.name, now - f.age);
    }
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

TEST(Prune, DeletesAbandonedPartsThenOldestVideosUntilUnderBudget) {
    struct Case {
        const char* what;
        std::vector<CacheFile> files;
        std::uint64_t budget;
        std::set<std::string> left;
    };
    const std::vector<Case> cases = {
        {"a partial file is abandoned at 600 s, not at 599 s",
         {{".k.1.0.part", 5, 599s}, {".k.1.1.part", 5, 600s}, {".k.1.2.part", 5, 3600s}},
         1000,
         {".k.1.0.part"}},
        {"a partial file written in the future is left alone", {{".k.1.0.part", 5, -3600s}}, 0, {".k.1.0.part"}},
        {"three of 40 over a budget of 100: only the oldest goes",
         {{"b.mp4", 40, 20s}, {"a.mp4", 40, 30s}, {"c.mp4", 40, 10s}},
         100,
         {"b.mp4", "c.mp4"}},
        {"a budget of 0 deletes every video, and only videos",
         {{"a.mp4", 40, 30s}, {"b.mp4", 1, 20s}, {"notes.txt", 50, 9000s}, {".k.1.0.part", 50, 10s}},
         0,
         {"notes.txt", ".k.1.0.part"}},
        {"capital MP4 and .mp4.part are not videos",
         {{"A.MP4", 500, 9000s}, {"b.mp4.part", 500, 10s}, {"c.mp4", 10, 5s}},
         10,
         {"A.MP4", "b.mp4.part", "c.mp4"}},
        {"under budget nothing goes", {{"a.mp4", 40, 9000s}, {"b.mp4", 40, 10s}}, 80, {"a.mp4", "b.mp4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        make_files(dir.path(), c.files);
        prune(dir.path(), c.budget);
        EXPECT_EQ(names_in(dir.path()), c.left);
    }
}

TEST(Prune, VideosOfEqualAgeGoInListingOrder) {
    test::TempDir dir;
    const auto when = fs::file_time_type::clock::now() - 100s;
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4", "d.mp4"}) {
        std::ofstream(dir.path() / name) << std::string(10, 'x');
        fs::last_write_time(dir.path() / name, when);
    }
    std::vector<std::string> listed;
    for (const auto& e : fs::directory_iterator(dir.path())) listed.push_back(e.path().filename().string());
    prune(dir.path(), 20);
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{listed[2], listed[3]}));
}

TEST(Prune, SubFoldersAndMissingFoldersAreLeftAlone) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "old.mp4");
    fs::create_directories(dir.path() / "old.part");
    fs::last_write_time(dir.path() / "old.part", fs::file_time_type::clock::now() - 9000s);
    prune(dir.path(), 0);
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"old.mp4", "old.part"}));
    prune(dir.path() / "missing", 0);
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

TEST(CacheFolder, MeasuresAndEmptiesVideosAndPartialFilesOnly) {
    test::TempDir dir;
    make_files(dir.path(), {{"a.mp4", 10, 1s}, {"b.part", 5, 1s}, {"c.txt", 7, 1s}});
    fs::create_directories(dir.path() / "linux-playback");
    make_files(dir.path() / "linux-playback", {{"inner.mp4", 100, 1s}});

    const DirStats stats = dir_stats(dir.path());
    EXPECT_EQ(stats.total_bytes, 15u);
    EXPECT_EQ(stats.video_count, 1u);

    clear_dir(dir.path());
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"c.txt", "linux-playback"}));
    EXPECT_TRUE(fs::exists(dir.path() / "linux-playback" / "inner.mp4"));
}

TEST(CacheFolder, MissingFolderMeasuresEmptyAndIsNotCreated) {
    test::TempDir dir;
    const DirStats stats = dir_stats(dir.path() / "canvas_cache");
    EXPECT_EQ(stats.total_bytes, 0u);
    EXPECT_EQ(stats.video_count, 0u);
    clear_dir(dir.path() / "canvas_cache");
    EXPECT_FALSE(fs::exists(dir.path() / "canvas_cache"));
}

}  // namespace
}  // namespace larkspin::motion_cache
