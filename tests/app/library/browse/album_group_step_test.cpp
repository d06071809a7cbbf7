/*
 * Checks flush_album_group, which judges the rows gathered for one album, appends the album's
 * track ids to a result list if the album is incomplete, and leaves both rows and ids empty. The
 * table decides which albums are flagged, and the last test shows that a flagged album hands over
 * its ids from complete discs too.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/library/browse/album_group_step.hpp"

namespace larkspin::library::inventory {
namespace {

using Ids = std::vector<std::int64_t>;

struct GroupCase {
    const char* name;
    std::vector<CompletenessSlot> rows;
    bool flagged;
};

// Takes the track first, while the slot itself begins with the disc.
CompletenessSlot numbered(std::int64_t track, std::optional<std::int64_t> disc = std::nullopt,
                         std::optional<std::int64_t> track_total = std::nullopt,
                         std::optional<std::int64_t> disc_total = std::nullopt) {
    return CompletenessSlot{disc, track, track_total, disc_total};
}

TEST(FlushAlbumGroup, FlagsMissingDiscsAndGapsAtTheEndsOnly) {
    // A gap between present tracks (1, 2, 3, 5) is not enough to flag an album. Tracks 9 and 10
    // are not flagged either: eight missing numbers outweigh two present ones.
    const GroupCase cases[] = {
        {"gap inside a disc", {numbered(1), numbered(2), numbered(3), numbered(5)}, false},
        {"missing first track", {numbered(2), numbered(3), numbered(4), numbered(5)}, true},
        {"total says ten",
         {numbered(1, {}, 10), numbered(2, {}, 10), numbered(3, {}, 10), numbered(4, {}, 10), numbered(5, {}, 10),
          numbered(6, {}, 10), numbered(7, {}, 10), numbered(8, {}, 10), numbered(9, {}, 10)},
         true},
        {"disc 2 of 3 missing",
         {numbered(1, 1, {}, 3), numbered(2, 1, {}, 3), numbered(1, 3, {}, 3), numbered(2, 3, {}, 3)},
         true},
        {"too sparse to judge", {numbered(9), numbered(10)}, false},
        {"single track", {numbered(7)}, false},
        {"no rows", {}, false},
    };
    for (const auto& c : cases) {
        std::vector<CompletenessSlot> rows = c.rows;
        Ids ids;
        for (std::size_t i = 0; i < rows.size(); ++i)
            ids.push_back(100 + static_cast<std::int64_t>(i));
        // Kept aside because the flush empties ids.
        const Ids album_ids = ids;
        // The 7 stands for an earlier album's id and must survive: results are appended, not
        // replaced.
        Ids result{7};
        flush_album_group(result, rows, ids);
        Ids expected{7};
        if (c.flagged)
            expected.insert(expected.end(), album_ids.begin(), album_ids.end());
        EXPECT_EQ(result, expected) << c.name;
        EXPECT_TRUE(rows.empty()) << c.name;
        EXPECT_TRUE(ids.empty()) << c.name;
    }
}

TEST(FlushAlbumGroup, AFlaggedAlbumGivesAllItsTracksNotOnlyTheIncompleteDisc) {
    // Disc 1 is whole and disc 2 lacks its track 1, yet 11 to 13 are expected as well.
    std::vector<CompletenessSlot> rows = {numbered(1, 1), numbered(2, 1), numbered(3, 1), numbered(2, 2),
                                         numbered(3, 2), numbered(4, 2)};
    Ids ids = {11, 12, 13, 21, 22, 23};
    Ids result;
    flush_album_group(result, rows, ids);
    EXPECT_EQ(result, (Ids{11, 12, 13, 21, 22, 23}));
}

}  // namespace
}  // namespace larkspin::library::inventory
