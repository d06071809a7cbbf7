/*
 * Checks LibraryRepository against a real test database: the library list with its counts, and the
 * adding, finding and listing of folders. The fixture gives each test its own database and a
 * repository on the same pool. Rows are inserted through the fixture's helpers, so the
 * repository's answers are compared with content it did not write itself, except for the folders
 * it adds in the second test.
 */
#include <gtest/gtest.h>

#include "core/repository/libraries.hpp"
#include "profile_fixture.hpp"

namespace larkspin {
namespace {

class Libraries : public ::testing::Test {
protected:
    test::ProfileDb db;
    // Declared after db because members are initialised in order and the repository needs the
    // pool.
    LibraryRepository repo{db.pool()};
};

TEST_F(Libraries, ListCountsAvailableContentAndAllFolders) {
    const auto full = db.library("Full", 20), empty = db.library("Empty", 30), gone = db.library("Gone", 10);
    const auto a = db.artist("A"), b = db.artist("B");
    const auto al = db.album("Al", a);
    const auto f = db.folder(full, "/f");
    db.folder(full, "/g");
    db.folder(gone, "/h");
    const auto t1 = db.track({.library_id = full, .title = "1", .album_id = al, .primary_artist = a, .folder_id = f});
    db.credit(t1, b, 1);
    db.track({.library_id = full, .title = "2", .album_id = al});  // no credit, same album
    db.track({.library_id = full, .title = "3"});                  // no album
    const auto g = db.insert("INSERT INTO genre (name, canonical_name) VALUES ('Rock', 'rock')");
    db.exec("INSERT INTO track_genre (track_id, genre_id) VALUES (?, ?)", t1, g);
    const auto hidden = db.track({.library_id = gone, .title = "x", .album_id = al, .primary_artist = a, .available = false});
    db.exec("INSERT INTO track_genre (track_id, genre_id) VALUES (?, ?)", hidden, g);

    auto listed = repo.list_libraries();
    ASSERT_TRUE(listed) << listed.error().to_string();
    ASSERT_EQ(listed->size(), 3u);
    // The expected order follows the second argument downwards, 30, 20, 10, and not the order of
    // creation.
    EXPECT_EQ((*listed)[0].id, empty);
    EXPECT_EQ((*listed)[1].id, full);
    EXPECT_EQ((*listed)[2].id, gone);
    const LibrarySummary& l = (*listed)[1];
    // Two of the three tracks share one album, the second artist comes from the extra credit on
    // the first track, and folder /g counts although no track is in it.
    EXPECT_EQ(l.track_count, 3);
    EXPECT_EQ(l.album_count, 1);
    EXPECT_EQ(l.artist_count, 2);
    EXPECT_EQ(l.genre_count, 1);
    EXPECT_EQ(l.folder_count, 2);
    EXPECT_EQ(l.color_id, "emerald");
    EXPECT_EQ(l.icon_id, "library");
    // The only track here is unavailable, so its album, artist and genre do not count either; the
    // folder still does.
    const LibrarySummary& h = (*listed)[2];
    EXPECT_EQ(std::tuple(h.track_count, h.album_count, h.artist_count, h.genre_count, h.folder_count),
              std::tuple(0, 0, 0, 0, 1));
    for (const auto& lib : *listed) EXPECT_EQ(lib.profile_id, 0);
}

TEST_F(Libraries, FoldersAreAddedOnceAndListedInIdOrder) {
    const auto lib = db.library("L");
    EXPECT_TRUE(*repo.get_library(lib));
    EXPECT_FALSE(*repo.get_library(lib + 1));
    const auto first = repo.ensure_folder(lib, "/music");
    const auto again = repo.ensure_folder(lib, "/music");
    ASSERT_TRUE(first && again);
    EXPECT_EQ(*first, *again);
    const auto second = repo.add_folder(lib, "/music/");  // paths compare byte for byte
    ASSERT_TRUE(second);
    // Adding an existing path is an error, while ensure_folder above returned the id of the
    // existing row. Both refuse an unknown library.
    EXPECT_FALSE(repo.add_folder(lib, "/music"));
    EXPECT_FALSE(repo.add_folder(lib + 1, "/x"));
    EXPECT_FALSE(repo.ensure_folder(lib + 1, "/x"));
    EXPECT_EQ(*repo.folder_ids(lib), (std::vector<std::int64_t>{*first, *second}));
    auto folders = repo.list_folders(lib);
    ASSERT_TRUE(folders);
    ASSERT_EQ(folders->size(), 2u);
    EXPECT_EQ((*folders)[0], (LibraryFolder{*first, lib, "/music", std::nullopt, 0}));
    // Listing the folders of an unknown library gives an empty list, not an error.
    EXPECT_TRUE(repo.list_folders(lib + 1)->empty());

    ASSERT_TRUE(repo.touch(lib, 99));
    // Touching a library that does not exist also succeeds.
    ASSERT_TRUE(repo.touch(lib + 7, 99));
    EXPECT_EQ(db.integer("SELECT updated_at FROM library WHERE id = ?", lib), 99);
    db.exec("DELETE FROM library WHERE id = ?", lib);
    EXPECT_FALSE(*repo.get_library(lib));
}

}  // namespace
}  // namespace larkspin
