/*
 * Checks that the two refresh functions derive an album's year from its tracks and return how many
 * albums changed. The fixture sets up a database with one library and one folder; each test
 * inserts albums and tracks, runs a refresh and looks at the returned count, and the first also
 * reads the stored years back. That first test selects albums through a folder id plus a list of
 * extra albums, while the second hands a long id list to the function that works on a single
 * connection.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "core/repository/albums.hpp"
#include "profile_fixture.hpp"

namespace larkspin {
namespace {

class AlbumYears : public ::testing::Test {
protected:
    test::ProfileDb db;
    std::int64_t lib = db.library("L");
    std::int64_t folder = db.folder(lib, "/f");
    std::optional<std::int64_t> year(std::int64_t album) { return db.integer("SELECT year FROM album WHERE id = ?", album); }
};

TEST_F(AlbumYears, FollowTheFirstAvailableTrackWithAYear) {
    const auto missing_disc = db.album("MissingDisc", std::nullopt);
    db.track({.library_id = lib, .title = "a", .album_id = missing_disc, .folder_id = folder, .disc_number = 2,
              .track_number = 1, .year = 2001});
    // This track has no disc number, yet it goes ahead of the one on disc 2, so 1999 wins over
    // 2001 in spite of the higher track number.
    db.track({.library_id = lib, .title = "b", .album_id = missing_disc, .folder_id = folder, .track_number = 5,
              .year = 1999});

    const auto first_without = db.album("FirstWithout", std::nullopt);
    db.track({.library_id = lib, .title = "a", .album_id = first_without, .folder_id = folder, .track_number = 1});
    db.track({.library_id = lib, .title = "b", .album_id = first_without, .folder_id = folder, .track_number = 2,
              .year = 1980});

    const auto only_hidden = db.album("OnlyHidden", std::nullopt);
    // A stored year backed only by an unavailable track must be cleared, not kept.
    db.exec("UPDATE album SET year = 1970 WHERE id = ?", only_hidden);
    db.track({.library_id = lib, .title = "a", .album_id = only_hidden, .folder_id = folder, .year = 1970,
              .available = false});

    const auto by_path = db.album("ByPath", std::nullopt);
    // Neither track names a folder, so the album is reached only through the extra list. With no
    // disc or track numbers the path decides, ignoring case: /z/a.flac precedes /z/b.flac and
    // gives 2011, where a byte comparison would put /Z first and give 2010.
    db.track({.library_id = lib, .title = "a", .album_id = by_path, .year = 2010, .file_path = "/Z/b.flac"});
    db.track({.library_id = lib, .title = "b", .album_id = by_path, .year = 2011, .file_path = "/z/A.flac"});

    // One album is listed twice and another also sits in the folder, yet the count below stays at
    // 4.
    const std::vector<std::int64_t> more{by_path, by_path, only_hidden};
    auto changed = albums::refresh_album_years(db.pool(), folder, more);
    ASSERT_TRUE(changed) << changed.error().to_string();
    EXPECT_EQ(*changed, 4u);
    EXPECT_EQ(year(missing_disc), 1999);
    EXPECT_EQ(year(first_without), 1980);
    EXPECT_EQ(year(only_hidden), std::nullopt);
    EXPECT_EQ(year(by_path), 2011);

    auto again = albums::refresh_album_years(db.pool(), folder, more);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, 0u);
    auto unknown = albums::refresh_album_years(db.pool(), folder + 100, std::vector<std::int64_t>{424242});
    ASSERT_TRUE(unknown);
    EXPECT_EQ(*unknown, 0u);
}

TEST_F(AlbumYears, ManyAlbumsAreRecomputedInGroups) {
    std::vector<std::int64_t> ids;
    {
        auto conn = db.pool().acquire();
        ASSERT_TRUE((*conn)->exec("BEGIN"));
        for (int i = 0; i < 1801; ++i) {
            ASSERT_TRUE((*conn)->execute("INSERT INTO album (title, canonical_title) VALUES (?, ?)", std::to_string(i),
                                         std::to_string(i)));
            const auto album = (*conn)->last_insert_rowid();
            ids.push_back(album);
            ASSERT_TRUE((*conn)->execute(
                "INSERT INTO track (library_id, file_path, file_hash, file_size, file_modified, title, album_id, year,"
                " duration_ms, added_at) VALUES (?, ?, 'h', 1, 1, 't', ?, ?, 1, 1)",
                lib, "/t/" + std::to_string(i), album, std::int64_t{1900 + i % 100}));
        }
        ASSERT_TRUE((*conn)->exec("COMMIT"));
    }
    // Order and repeats must not matter: 1802 ids in reverse, one of them twice, still count as
    // 1801 changes.
    std::vector<std::int64_t> shuffled(ids.rbegin(), ids.rend());
    shuffled.push_back(ids[5]);
    auto conn = db.pool().acquire();
    auto changed = albums::refresh_years_for_albums(**conn, shuffled);
    ASSERT_TRUE(changed) << changed.error().message;
    EXPECT_EQ(*changed, 1801u);
    EXPECT_EQ(ids.size(), 2 * albums::kYearBatch + 1);  // two full groups and one of a single album
    EXPECT_EQ(*albums::refresh_years_for_albums(**conn, std::vector<std::int64_t>{}), 0u);
}

}  // namespace
}  // namespace larkspin
