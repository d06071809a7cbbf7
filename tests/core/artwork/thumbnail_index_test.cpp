#include "core/artwork/thumbnail_index.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using thumbnails::ThumbnailIndex;

void touch_file(const fs::path& path) { std::ofstream(path) << "x"; }

TEST(ThumbnailIndex, ListsTheFolderOnlyForSixtyFourLookupsOrMore) {
    test::TempDir dir;
    touch_file(dir.path() / "h_1x.jpg");
    for (std::size_t lookups : {std::size_t{0}, std::size_t{63}, std::size_t{64}, std::size_t{500}}) {
        SCOPED_TRACE(lookups);
        const auto index = ThumbnailIndex::build(dir.path(), lookups);
        EXPECT_EQ(index.listed(), lookups >= 64);
        // Either way the answers are the same for files present when it was built.
        const auto [one, two] = index.thumbnail_paths("h");
        EXPECT_EQ(one, (dir.path() / "h_1x.jpg").string());
        EXPECT_FALSE(two);
    }
}

// The flags are what the paths say, in both modes, for present, half-present
// and absent thumbnails and for hashes that are not plain file names.
TEST(ThumbnailIndex, FlagsAnswerAsThePaths) {
    test::TempDir dir;
    touch_file(dir.path() / "both_1x.jpg");
    touch_file(dir.path() / "both_2x.jpg");
    touch_file(dir.path() / "small_1x.jpg");
    touch_file(dir.path() / "large_2x.jpg");
    const std::string long_hash(300, 'a');
    touch_file(dir.path() / (long_hash.substr(0, 200) + "_1x.jpg"));
    // Names that only look like thumbnails of some hash.
    touch_file(dir.path() / "_1x.jpg");
    touch_file(dir.path() / "odd_1x.png");
    touch_file(dir.path() / "odd_2x.jpg.part");
    touch_file(dir.path() / "nested_2x_1x.jpg");
    for (std::size_t lookups : {std::size_t{1}, std::size_t{64}}) {
        const auto index = ThumbnailIndex::build(dir.path(), lookups);
        for (const std::string& hash : std::vector<std::string>{"both", "small", "large", "none", "", ".", "..", "../both",
                                                               "a/b", long_hash.substr(0, 200), long_hash, "odd",
                                                               "nested", "nested_2x", "_1x.jpg"}) {
            SCOPED_TRACE(hash + " / " + std::to_string(lookups));
            const auto [one, two] = index.thumbnail_paths(hash);
            EXPECT_EQ(index.thumbnail_flags(hash), std::make_pair(one.has_value(), two.has_value()));
        }
        EXPECT_EQ(index.thumbnail_flags("both"), std::make_pair(true, true));
        EXPECT_EQ(index.thumbnail_flags("large"), std::make_pair(false, true));
    }
}

// A folder of hundreds of covers, listed once: every hash gets its own two
// flags, whatever the hashes' neighbours in the lookup table hold.
TEST(ThumbnailIndex, ManyListedHashesEachKeepTheirOwnFlags) {
    test::TempDir dir;
    constexpr int kHashes = 600;
    const auto hash_of = [](int i) { return "h" + std::to_string(i * 7919); };
    for (int i = 0; i < kHashes; ++i) {
        if (i % 3 != 2) touch_file(dir.path() / (hash_of(i) + "_1x.jpg"));
        if (i % 4 != 3) touch_file(dir.path() / (hash_of(i) + "_2x.jpg"));
    }
    const auto index = ThumbnailIndex::build(dir.path(), kHashes);
    ASSERT_TRUE(index.listed());
    for (int i = 0; i < kHashes; ++i) {
        SCOPED_TRACE(hash_of(i));
        EXPECT_EQ(index.thumbnail_flags(hash_of(i)), std::make_pair(i % 3 != 2, i % 4 != 3));
        // A longer hash that begins with a listed one is not listed.
        EXPECT_EQ(index.thumbnail_flags(hash_of(i) + "x"), std::make_pair(false, false));
    }
}

TEST(ThumbnailIndex, AListedIndexDoesNotSeeLaterFilesAPerFileIndexDoes) {
    test::TempDir dir;
    const auto listed = ThumbnailIndex::build(dir.path(), 64);
    const auto probing = ThumbnailIndex::build(dir.path(), 1);
    touch_file(dir.path() / "h_2x.jpg");
    EXPECT_FALSE(listed.thumbnail_path("h", 128));
    EXPECT_EQ(probing.thumbnail_path("h", 128), (dir.path() / "h_2x.jpg").string());
}

// A folder's list is answered again while the folder's modification time is the
// one it had when read, and read again once it moves. Here the time is put back
// by hand after a file is added, which shows whether the kept list was used.
TEST(ThumbnailIndex, KeepsAFolderListWhileTheFolderIsUnchanged) {
    test::TempDir dir;
    touch_file(dir.path() / "a_1x.jpg");
    const auto long_ago = fs::last_write_time(dir.path()) - std::chrono::hours(1);
    fs::last_write_time(dir.path(), long_ago);
    EXPECT_TRUE(ThumbnailIndex::build(dir.path(), 64).thumbnail_path("a", 64));

    touch_file(dir.path() / "b_1x.jpg");
    fs::last_write_time(dir.path(), long_ago);
    EXPECT_FALSE(ThumbnailIndex::build(dir.path(), 64).thumbnail_path("b", 64));
    EXPECT_TRUE(ThumbnailIndex::build(dir.path(), 1).thumbnail_path("b", 64));  // per file: not from the list

    touch_file(dir.path() / "c_1x.jpg");  // the folder's time moves
    const auto listed = ThumbnailIndex::build(dir.path(), 64);
    EXPECT_TRUE(listed.thumbnail_path("b", 64));
    EXPECT_TRUE(listed.thumbnail_path("c", 64));
}

// A folder changed a moment ago may change again within the same timestamp
// step, so its list is read afresh every time.
TEST(ThumbnailIndex, ReadsARecentlyChangedFolderEveryTime) {
    test::TempDir dir;
    const auto moment_ago = fs::last_write_time(dir.path()) - std::chrono::milliseconds(500);
    fs::last_write_time(dir.path(), moment_ago);
    EXPECT_FALSE(ThumbnailIndex::build(dir.path(), 64).thumbnail_path("a", 64));
    touch_file(dir.path() / "a_1x.jpg");
    fs::last_write_time(dir.path(), moment_ago);
    EXPECT_TRUE(ThumbnailIndex::build(dir.path(), 64).thumbnail_path("a", 64));
}

TEST(ThumbnailIndex, AMissingFolderAnswersAbsentAndLogsNothing) {
    test::TempDir dir;
    auto& log = test::LogCapture::instance();
    const auto before = log.text();
    const auto index = ThumbnailIndex::build(dir.path() / "missing", 100);
    EXPECT_TRUE(index.listed());
    EXPECT_FALSE(index.thumbnail_path("h", 64));
    EXPECT_EQ(log.text(), before);
}

TEST(ThumbnailIndex, AnUnlistableFolderFallsBackToAskingPerFile) {
    test::TempDir dir;
    touch_file(dir.path() / "not-a-folder");
    auto& log = test::LogCapture::instance();
    const auto index = ThumbnailIndex::build(dir.path() / "not-a-folder", 100);
    EXPECT_FALSE(index.listed());
    EXPECT_NE(log.text().find("thumbnail directory not listable; probing per file"), std::string::npos);
}

TEST(ThumbnailIndex, ContainsOnlyFilesOfItsOwnFolder) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "other");
    touch_file(dir.path() / "a_1x.jpg");
    touch_file(dir.path() / "other" / "b_1x.jpg");
    const auto index = ThumbnailIndex::build(dir.path() / "", 64);  // a trailing separator names the same folder
    EXPECT_TRUE(index.contains(dir.path() / "a_1x.jpg"));
    EXPECT_FALSE(index.contains(dir.path() / "other" / "b_1x.jpg"));
    EXPECT_FALSE(index.thumbnail_path("a", 96));  // only 64 and 128 are sizes
    EXPECT_FALSE(index.thumbnail_path("../a", 64));
}

}  // namespace
}  // namespace larkspin
