// The thumbnail flags of track pages against real files: the folder listed by
// the page itself or ahead of the statement gives the same flags, below and
// above the size at which the folder is listed.
#include "app/library/tracks/track_page.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace larkspin::library::track_list {
namespace {

class TrackPageTest : public ::testing::Test {
protected:
    void touch(const std::string& name) { std::ofstream(dir.path() / name) << "x"; }

    // Tracks 0..count-1: every third has no artwork; of the others, even ones
    // have the small thumbnail and multiples of five the large one.
    std::vector<TrackDto> tracks(int count) {
        std::vector<TrackDto> out;
        for (int i = 0; i < count; ++i) {
            TrackDto t;
            t.id = i;
            t.title = "t" + std::to_string(i);
            t.file_path = "/m/" + std::to_string(i) + ".flac";
            if (i % 3 != 0) {
                t.artwork_hash = "h" + std::to_string(i);
                t.artwork_format = "jpg";
                if (i % 2 == 0) touch(*t.artwork_hash + "_1x.jpg");
                if (i % 5 == 0) touch(*t.artwork_hash + "_2x.jpg");
            }
            out.push_back(std::move(t));
        }
        return out;
    }

    static void expect_flags(const std::vector<TrackListItem>& items, int count) {
        ASSERT_EQ(items.size(), static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const auto& item = items[static_cast<std::size_t>(i)];
            EXPECT_EQ(item.id, i);
            EXPECT_EQ(item.title, "t" + std::to_string(i));
            EXPECT_EQ(item.artwork_hash.has_value(), i % 3 != 0) << i;
            EXPECT_EQ(item.artwork_has_1x, i % 3 != 0 && i % 2 == 0) << i;
            EXPECT_EQ(item.artwork_has_2x, i % 3 != 0 && i % 5 == 0) << i;
        }
    }

    test::TempDir dir;
};

TEST_F(TrackPageTest, ListedAheadOrNotTheFlagsAreTheFilesPresent) {
    // 90 tracks have 60 hashes (asked per file), 100 have 66 (answered from the listing).
    for (const int count : {0, 90, 100}) {
        const auto rows = tracks(count);
        expect_flags(mark_thumbnails(rows, dir.path()), count);
        expect_flags(mark_thumbnails(rows, dir.path(), list_thumbnails_ahead(dir.path())), count);
        const auto page = track_page(rows, dir.path(), list_thumbnails_ahead(dir.path()));
        EXPECT_EQ(page.artwork_base, track_page(rows, dir.path()).artwork_base);
        expect_flags(page.items, count);
    }
}

TEST_F(TrackPageTest, ASmallListAsksPerFileAfterTheFolderWasListedAhead) {
    auto listed = list_thumbnails_ahead(dir.path());
    listed.wait();
    auto rows = tracks(4);  // writes the thumbnails after the listing
    expect_flags(mark_thumbnails(std::move(rows), dir.path(), std::move(listed)), 4);
}

TEST_F(TrackPageTest, AMissingFolderGivesNoThumbnails) {
    const auto rows = tracks(100);
    for (const auto& item : mark_thumbnails(rows, dir.path() / "missing", list_thumbnails_ahead(dir.path() / "missing"))) {
        EXPECT_FALSE(item.artwork_has_1x);
        EXPECT_FALSE(item.artwork_has_2x);
    }
}

}  // namespace
}  // namespace larkspin::library::track_list
