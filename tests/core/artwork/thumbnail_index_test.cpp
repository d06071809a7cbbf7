#include "core/artwork/thumbnail_index.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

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

TEST(ThumbnailIndex, AListedIndexDoesNotSeeLaterFilesAPerFileIndexDoes) {
    test::TempDir dir;
    const auto listed = ThumbnailIndex::build(dir.path(), 64);
    const auto probing = ThumbnailIndex::build(dir.path(), 1);
    touch_file(dir.path() / "h_2x.jpg");
    EXPECT_FALSE(listed.thumbnail_path("h", 128));
    EXPECT_EQ(probing.thumbnail_path("h", 128), (dir.path() / "h_2x.jpg").string());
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
