// The online playlist import keeps only tracks with a title.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/library/services/picks/list_filters.hpp"

namespace larkspin::library::playlist_import {
namespace {

TEST(TitledTracks, DropBlankTitlesAndKeepTheRestAsTheyCame) {
    struct Track {
        std::string title;
        int id;
    };
    const auto kept = titled_tracks(std::vector<Track>{{"", 1}, {" \t ", 2}, {"  Song  ", 3}, {"\u3000", 4}, {"B", 5}});
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].title, "  Song  ");
    EXPECT_EQ(kept[1].id, 5);
}

}  // namespace
}  // namespace larkspin::library::playlist_import
