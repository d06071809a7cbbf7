/*
 * Runs the pass that joins same-titled albums of different artists in one folder into a single
 * Various Artists album, and checks the rows it leaves behind. Most tests store files through
 * scan(), which upserts artist and album and then adds the track row, because the pass works from
 * stored tracks with their folders and numbers. They then call merge() and query the database. The
 * cases cover which album survives, what moves to it (tracks, pin, cover), when a group is left
 * alone, and that a failed pass changes nothing. Two tests call the underlying row loader and pin
 * move directly.
 */
#include "core/scanner/upserts/album_artist.hpp"

#include "core/repository/sidebar_pin_moves.hpp"
#include "core/scanner/upserts/albums.hpp"
#include "core/scanner/upserts/artists.hpp"
#include "upsert_fixture.hpp"

namespace larkspin {
namespace {

// The helpers write through the inherited connection and database, while the pass takes its own
// connection from the pool, so the rows must be visible there before merge() is called.
class ImplicitCompilations : public test::UpsertTest {
protected:
    // An upsert, so repeated calls with one name give one artist; three_artist_hits() relies on
    // that to keep three tracks on each album.
    std::int64_t artist(std::string_view name) {
        return ok(scanner::upserts::upsert_artist(*conn, name, std::nullopt)).value_or(0);
    }

    // Scans one untagged file the way the folder scan does: album upsert, then the track row.
    std::int64_t scan(std::string_view artist_name, std::string_view title, std::string path, std::int64_t number,
                      std::optional<std::int64_t> disc = std::nullopt) {
        const auto id = artist(artist_name);
        // No album artist is passed, so the track's artist stands in for it. That is what splits
        // one folder into an album per artist, the state the pass has to repair.
        const auto album =
            ok(scanner::upserts::upsert_album(*conn, {.fallback_artist = id, .title = title, .file_path = path}));
        // The path is moved only in this last use; the album upsert above still needed it.
        db.track({.library_id = lib,
                  .title = "t",
                  .album_id = album,
                  .primary_artist = id,
                  .disc_number = disc,
                  .track_number = number,
                  .file_path = std::move(path)});
        return album.value_or(0);
    }

    // Albums A, B, C of "Hits": tracks 1-3, 4-6, 7-9 in `folder`.
    std::vector<std::int64_t> three_artist_hits(const std::string& folder = "/m/hits") {
        std::vector<std::int64_t> albums;
        for (int n = 1; n <= 9; ++n) {
            // (n - 1) / 3 is 0 for tracks 1-3, 1 for 4-6 and 2 for 7-9, which gives the artists A,
            // B and C.
            const auto album = scan(std::string(1, static_cast<char>('A' + (n - 1) / 3)), "Hits",
                                    folder + "/" + std::to_string(n) + ".flac", n);
            // Comparing with the last id is enough, since each artist's tracks come in one run.
            // The result holds the album ids in the order of creation.
            if (albums.empty() || albums.back() != album) albums.push_back(album);
        }
        return albums;
    }

    // A failed ASSERT returns from this helper only, so the checks after the call still run.
    void merge() {
        auto done = scanner::album_artist::merge_implicit_compilations(db.pool());
        ASSERT_TRUE(done) << done.error().to_string();
    }

    // Empty when there is no such artist, which the tests use as the sign that no merge took
    // place. Canonical names are in lower case.
    std::optional<std::int64_t> various_artists() {
        return db.integer("SELECT id FROM artist WHERE canonical_name = 'various artists'");
    }
    // A column name cannot be bound as a parameter, so it is put into the SQL text; pass only
    // fixed names. The album id is bound.
    std::optional<std::int64_t> int_of(std::string_view column, std::int64_t album) {
        return db.integer("SELECT " + std::string(column) + " FROM album WHERE id = ?", album);
    }
    // -1 keeps a query without an answer apart from an album with no tracks.
    std::int64_t tracks_of(std::int64_t album) {
        return db.integer("SELECT COUNT(*) FROM track WHERE album_id = ?", album).value_or(-1);
    }
};

TEST_F(ImplicitCompilations, AnUntaggedThreeArtistCompilationBecomesOneVariousArtistsAlbum) {
    const auto albums = three_artist_hits();
    ASSERT_EQ(albums.size(), 3u);
    ASSERT_FALSE(various_artists());
    merge();
    ASSERT_TRUE(various_artists());
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM album"), 1);
    // The survivor is the first album created, not a new row, so its id stays valid.
    EXPECT_EQ(int_of("artist_id", albums[0]), various_artists());
    EXPECT_EQ(db.text("SELECT album_artist FROM album WHERE id = ?", albums[0]), "Various Artists");
    EXPECT_EQ(int_of("is_compilation", albums[0]), 1);
    EXPECT_EQ(tracks_of(albums[0]), 9);
    // Tracks keep their own artists.
    EXPECT_EQ(db.integer("SELECT COUNT(DISTINCT primary_artist) FROM track"), 3);

    // Converged: a second pass changes nothing, and a later file of the folder joins it.
    merge();
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM album"), 1);
    // No merge runs here: the album upsert itself finds the survivor for a file of the new artist
    // D.
    EXPECT_EQ(scan("D", "Hits", "/m/hits/10.flac", 10), albums[0]);
}

// Folder, title and distinct track numbers would all allow a merge; only the number of artists,
// one below the three of the test above, prevents it.
TEST_F(ImplicitCompilations, TwoArtistsAreNotEnough) {
    scan("A", "Hits", "/m/hits/1.flac", 1);
    scan("B", "Hits", "/m/hits/2.flac", 2);
    merge();
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM album"), 2);
    EXPECT_FALSE(various_artists());
}

TEST_F(ImplicitCompilations, AnEarlierCompilationInTheFolderTakesTheGroup) {
    const auto earlier = ok(scanner::upserts::upsert_album(
        *conn, {.title = "Hits", .file_path = "/m/hits/20.flac", .album_artist = "Various Artists"}));
    // Both values are changed so that the checks can tell them apart: the merge must keep the text
    // "Compiled" but raise the flag from 0 to 1. Number 20 does not collide with 1-9, and the
    // total becomes 1 + 9 = 10.
    db.exec("UPDATE album SET album_artist = 'Compiled', is_compilation = 0 WHERE id = ?", *earlier);
    db.track({.library_id = lib,
              .title = "t",
              .album_id = earlier,
              .track_number = 20,
              .file_path = std::string("/m/hits/20.flac")});
    three_artist_hits();
    merge();
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM album"), 1);
    EXPECT_EQ(tracks_of(*earlier), 10);
    EXPECT_EQ(db.text("SELECT album_artist FROM album WHERE id = ?", *earlier), "Compiled");
    EXPECT_EQ(int_of("is_compilation", *earlier), 1);
}

TEST_F(ImplicitCompilations, AnEarlierCompilationElsewhereOrWithTheSameNumbersIsLeftAlone) {
    // Each row breaks one condition only: the first has a free number but another folder, the
    // second the right folder but number 2, which B's track also has. Each gets a fresh database,
    // so the first cannot affect the second.
    for (const auto& [path, number] : {std::pair{"/m/other/20.flac", 20}, std::pair{"/m/hits/x.flac", 2}}) {
        test::ProfileDb fresh;
        auto c = fresh.pool().acquire();
        ASSERT_TRUE(c);
        const auto va = scanner::upserts::upsert_artist(**c, "Various Artists", std::nullopt);
        const auto earlier = fresh.insert(
            "INSERT INTO album (title, canonical_title, artist_id, album_artist, is_compilation)"
            " VALUES ('Hits', 'hits', ?, 'Various Artists', 1)",
            **va);
        const auto l = fresh.library("L");
        fresh.track({.library_id = l,
                     .title = "t",
                     .album_id = earlier,
                     .track_number = number,
                     .file_path = std::string(path)});
        for (int n = 1; n <= 3; ++n) {
            const auto a = fresh.artist(std::string(1, static_cast<char>('A' + n - 1)));
            // The albums are inserted directly because upsert_album may attach a file to a
            // compilation already in its folder, and then there would be no separate albums to
            // test.
            const auto al =
                fresh.insert("INSERT INTO album (title, canonical_title, artist_id) VALUES ('Hits', 'hits', ?)", a);
            fresh.track({.library_id = l,
                         .title = "t",
                         .album_id = al,
                         .track_number = n,
                         .file_path = "/m/hits/" + std::to_string(n) + ".flac"});
        }
        auto done = scanner::album_artist::merge_implicit_compilations(fresh.pool());
        ASSERT_TRUE(done);
        // One compilation and three artist albums. The count also shows that A, B and C were not
        // merged among themselves, which would have left two.
        EXPECT_EQ(fresh.integer("SELECT COUNT(*) FROM album"), 4) << path;
        EXPECT_EQ(fresh.integer("SELECT COUNT(*) FROM album WHERE is_compilation = 1"), 1) << path;
    }
}

TEST_F(ImplicitCompilations, PinsFollowTheSurvivorUnlessItHasOne) {
    auto albums = three_artist_hits();
    db.exec("INSERT INTO sidebar_pin (album_id, pinned_at) VALUES (?, 1)", albums[1]);
    merge();
    EXPECT_EQ(db.integer("SELECT album_id FROM sidebar_pin"), albums[0]);

    // The same with the survivor pinned as well: its pin stays, the other goes.
    db.exec("DELETE FROM track");
    // Tracks go first, then albums, then artists, so no row is removed while another still refers
    // to it. Nothing deletes from sidebar_pin here: the count of 1 below needs the earlier pin to
    // have gone with its album.
    db.exec("DELETE FROM album");
    db.exec("DELETE FROM artist");
    albums = three_artist_hits("/m/two");
    db.exec("INSERT INTO sidebar_pin (album_id, pinned_at) VALUES (?, 2)", albums[0]);
    db.exec("INSERT INTO sidebar_pin (album_id, pinned_at) VALUES (?, 3)", albums[2]);
    merge();
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM sidebar_pin"), 1);
    EXPECT_EQ(db.integer("SELECT album_id FROM sidebar_pin"), albums[0]);
}

// The repository's pin move on its own: a pinned target keeps its pin and the
// moved album's pin stays on the moved album.
TEST_F(ImplicitCompilations, TheAlbumPinMoveLeavesAPinnedTargetAlone) {
    const auto from = scan("A", "One", "/m/p/1.flac", 1);
    const auto to = scan("B", "Two", "/m/p/2.flac", 1);
    db.exec("INSERT INTO sidebar_pin (album_id, pinned_at) VALUES (?, 1)", from);
    ASSERT_TRUE(sidebar_pin::move_album_pin(*conn, from, to));
    EXPECT_EQ(db.integer("SELECT album_id FROM sidebar_pin"), to);

    // The first move left this album without a pin, so it can be pinned again. Now both are
    // pinned, and the call must report success although it moves nothing.
    db.exec("INSERT INTO sidebar_pin (album_id, pinned_at) VALUES (?, 2)", from);
    ASSERT_TRUE(sidebar_pin::move_album_pin(*conn, from, to));
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM sidebar_pin WHERE album_id = ?", from), 1);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM sidebar_pin WHERE album_id = ?", to), 1);
}

TEST_F(ImplicitCompilations, AMergedAlbumsCoverGoesToASurvivorWithoutOne) {
    const auto albums = three_artist_hits();
    const auto cover = db.artwork("cafe", "png");
    // The source is set along with the picture because the two belong together: the survivor must
    // take over "manual" as well as the artwork id.
    db.exec("UPDATE album SET artwork_id = ?, artwork_source = 'manual' WHERE id = ?", cover, albums[2]);
    merge();
    EXPECT_EQ(int_of("artwork_id", albums[0]), cover);
    EXPECT_EQ(db.text("SELECT artwork_source FROM album WHERE id = ?", albums[0]), "manual");
}

TEST_F(ImplicitCompilations, AFailureLeavesTheDatabaseAsItWas) {
    const auto albums = three_artist_hits();
    // The trigger makes the pass fail when it removes a merged album. The checks below would show
    // moved tracks, a raised flag or a leftover Various Artists row if the steps were not undone
    // together.
    db.exec("CREATE TRIGGER refuse_delete BEFORE DELETE ON album BEGIN SELECT RAISE(ABORT, 'kept'); END");
    auto done = scanner::album_artist::merge_implicit_compilations(db.pool());
    ASSERT_FALSE(done);
    EXPECT_NE(done.error().to_string().find("kept"), std::string::npos);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM album WHERE artist_id IS NOT NULL AND is_compilation = 0"), 3);
    for (const auto album : albums) EXPECT_EQ(tracks_of(album), 3);
    EXPECT_FALSE(various_artists());
}

TEST_F(ImplicitCompilations, LoadTitleAlbumsFoldsAvailableTracksAndLeavesOutOneArtist) {
    const auto a = artist("A");
    const auto b = artist("B");
    const auto first = db.album("Hits", a);
    const auto second = db.album("Hits", b);
    // This album has no artist and its one track is unavailable, so it must not be listed even
    // when no artist is left out.
    const auto empty = db.album("Hits", std::nullopt);
    db.track({.library_id = lib, .title = "t", .album_id = first, .track_number = 2, .file_path = std::string("/m/2")});
    db.track({.library_id = lib, .title = "t", .album_id = first, .disc_number = 2, .file_path = std::string("/m/1")});
    db.track(
        {.library_id = lib, .title = "t", .album_id = second, .track_number = 1, .file_path = std::string("/m/3")});
    db.track({.library_id = lib, .title = "t", .album_id = empty, .available = false});

    // The title is given in canonical form, "hits" for "Hits", and B's album is left out by its
    // artist id.
    const auto rows = ok(scanner::album_artist::load_title_albums(*conn, "hits", b));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, first);
    ASSERT_EQ(rows[0].tracks.size(), 2u);
    // The leading flag tells whether a track number is stored. A missing disc counts as 1, giving
    // {true, 1, 2}; a missing number becomes 0 with the flag off, giving {false, 2, 0}.
    std::vector<scanner::album_artist::AlbumTrack> expected{{true, 1, 2, "/m/2"}, {false, 2, 0, "/m/1"}};
    // The order of the tracks is not part of the contract. The size check above must come first,
    // as this form of is_permutation takes the second range to be as long as the first.
    EXPECT_TRUE(std::is_permutation(rows[0].tracks.begin(), rows[0].tracks.end(), expected.begin()));
    EXPECT_EQ(ok(scanner::album_artist::load_title_albums(*conn, "hits", std::nullopt)).size(), 2u);
}

// The pass reads its rows by column name: a stored path that is not text fails
// the pass before anything is written.
TEST_F(ImplicitCompilations, AStoredPathOfAnotherTypeFailsThePass) {
    const auto albums = three_artist_hits();
    // SQLite stores a type with each value, so the same bytes become a BLOB in B's rows alone.
    // Three bad rows must stop the whole pass, including the sound albums of A and C.
    db.exec("UPDATE track SET file_path = CAST(file_path AS BLOB) WHERE album_id = ?", albums[1]);
    auto done = scanner::album_artist::merge_implicit_compilations(db.pool());
    ASSERT_FALSE(done);
    EXPECT_NE(done.error().to_string().find("file_path"), std::string::npos) << done.error().to_string();
    for (const auto album : albums) EXPECT_EQ(tracks_of(album), 3);
    EXPECT_FALSE(various_artists());
}

}  // namespace
}  // namespace larkspin
