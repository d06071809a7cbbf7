/*
 * Checks how a scanned file finds or creates its album row: upsert_album is called with file-like
 * inputs and the album table is read back. The artist comes from the album-artist tag, then the
 * compilation flag, then the track's artist, and the title is matched by a key that ignores case
 * and outer spaces. A file without tag or flag can also join a flagged compilation whose stored
 * tracks lie in the same folder, so such tests must store a track first. The last two tests run
 * the same upsert through UpsertCache, which has to agree with the plain call and must not carry
 * albums over a commit.
 */
#include "core/scanner/upserts/albums.hpp"

#include "core/scanner/upserts/artists.hpp"
#include "core/scanner/upserts/row_id.hpp"
#include "upsert_fixture.hpp"

namespace larkspin {
namespace {

class AlbumUpserts : public test::UpsertTest {
protected:
    // A blank name has no row, and value_or turns that into 0 so that callers get a plain id.
    // Calling it again with the same name returns the same row, so the tests use it both to create
    // artists and to look them up.
    std::int64_t artist(std::string_view name) {
        return ok(scanner::upserts::upsert_artist(*conn, name, std::nullopt)).value_or(0);
    }

    std::optional<std::int64_t> album(scanner::upserts::AlbumUpsert input) {
        return ok(scanner::upserts::upsert_album(*conn, input));
    }

    // A stored track of the album, so that the folder match can see it.
    void track_in(std::int64_t album_id, std::string path) {
        // upsert_album writes the album row but no track. Without this insert a later file in the
        // folder has no path to be compared with.
        db.track({.library_id = lib, .title = "t", .album_id = album_id, .file_path = std::move(path)});
    }

    std::optional<std::string> text_of(std::string_view column, std::int64_t id) {
        return db.text("SELECT " + std::string(column) + " FROM album WHERE id = ?", id);
    }
    std::optional<std::int64_t> int_of(std::string_view column, std::int64_t id) {
        return db.integer("SELECT " + std::string(column) + " FROM album WHERE id = ?", id);
    }
};

TEST_F(AlbumUpserts, AlbumArtistTagThenCompilationFlagThenTrackArtist) {
    const auto aster = artist("Aster");
    // The tag wins although the flag is set, and its text is stored trimmed. The expected side
    // upserts "Boreal" too; whichever side runs first, both get the same row.
    EXPECT_EQ(ok(scanner::upserts::resolve_album_artist(aster, *conn, "  Boreal ", std::nullopt, true)),
              (scanner::upserts::ResolvedAlbumArtist{artist("Boreal"), "Boreal"}));
    // A blank tag counts as none, so the flag decides. With the flag off, as in the next check,
    // the track's artist is used and no text is stored.
    const auto various = ok(scanner::upserts::resolve_album_artist(aster, *conn, "   ", std::nullopt, true));
    EXPECT_EQ(various.album_artist, "Various Artists");
    EXPECT_EQ(db.text("SELECT canonical_name FROM artist WHERE id = ?", *various.artist_id), "various artists");
    EXPECT_EQ(ok(scanner::upserts::resolve_album_artist(aster, *conn, std::nullopt, std::nullopt, false)),
              (scanner::upserts::ResolvedAlbumArtist{aster, std::nullopt}));
    // With no tag, flag or track artist there is nothing to file under: both fields stay empty and
    // no error is raised.
    EXPECT_EQ(ok(scanner::upserts::resolve_album_artist(std::nullopt, *conn, std::nullopt, std::nullopt, false)),
              (scanner::upserts::ResolvedAlbumArtist{}));
}

TEST_F(AlbumUpserts, FilesOfOneAlbumShareTheRowOfTheFirstSpelling) {
    const auto aster = artist("Aster");
    const auto first =
        album({.fallback_artist = aster, .year = 2001, .title = "Summer Songs", .file_path = "/m/a/1.flac"});
    ASSERT_TRUE(first);
    // "SUMMER SONGS " and "Summer Songs" share one key. The second file's 2005 is dropped: title
    // and year stay as the first file gave them.
    EXPECT_EQ(album({.fallback_artist = aster, .year = 2005, .title = "SUMMER SONGS ", .file_path = "/m/a/2.flac"}),
              first);
    EXPECT_EQ(text_of("title", *first), "Summer Songs");
    EXPECT_EQ(int_of("year", *first), 2001);
    EXPECT_EQ(text_of("pinyin", *first), "");
    EXPECT_EQ(text_of("album_artist", *first), std::nullopt);
    EXPECT_EQ(count("album"), 1);

    // A blank title gives no album even with the flag set, and nothing is written: the count below
    // is still 1.
    EXPECT_EQ(album({.fallback_artist = aster, .title = "  ", .file_path = "/m/a/3.flac", .compilation = true}),
              std::nullopt);
    EXPECT_EQ(count("album"), 1);
}

TEST_F(AlbumUpserts, AnAlbumWithoutArtistIsSharedByTitle) {
    // In SQL a NULL artist_id does not equal another NULL, so this match needs its own handling in
    // the look-up. The two files lie in different folders, /m/x and /m/y, so the folder can't be
    // what joins them.
    const auto first = album({.title = "Demos", .file_path = "/m/x/1.flac"});
    EXPECT_EQ(int_of("artist_id", *first), std::nullopt);
    EXPECT_EQ(album({.title = "demos", .file_path = "/m/y/2.flac"}), first);
}

TEST_F(AlbumUpserts, ACompilationFlaggedOnceGathersItsFolderByTitle) {
    const auto first = album(
        {.fallback_artist = artist("Aster"), .title = "Hits", .file_path = "/m/hits/1.flac", .compilation = true});
    ASSERT_TRUE(first);
    EXPECT_EQ(int_of("is_compilation", *first), 1);
    EXPECT_EQ(text_of("album_artist", *first), "Various Artists");
    // Stores the path that the next file is matched against; "/m/hits/./2.flac" has to be
    // normalised before its folder equals this one.
    track_in(*first, "/m/hits/1.flac");

    // Same folder, another artist, no flag: found through the folder.
    EXPECT_EQ(album({.fallback_artist = artist("Boreal"), .title = "HITS", .file_path = "/m/hits/./2.flac"}), first);
    // Another folder (Linux paths compare their case): an album of its own.
    const auto apart = album({.fallback_artist = artist("Boreal"), .title = "Hits", .file_path = "/m/Hits/2.flac"});
    // Same title as the compilation, but "/m/Hits" is not "/m/hits", so the file falls back to its
    // own artist and gets a new row.
    EXPECT_NE(apart, first);
    EXPECT_EQ(int_of("artist_id", *apart), artist("Boreal"));
    // An album-artist tag of spaces only is still a tag: no folder match.
    const auto blank_tag = album(
        {.fallback_artist = artist("Cirrus"), .title = "Hits", .file_path = "/m/hits/3.flac", .album_artist = "  "});
    // The two rules treat the blank tag differently: its presence blocks the folder match, while
    // its empty text leaves the artist to the fallback, here Cirrus.
    EXPECT_NE(blank_tag, first);
    EXPECT_EQ(int_of("artist_id", *blank_tag), artist("Cirrus"));
}

// The compilation's tracks are read by column name: a path stored as another type
// fails the upsert instead of its bytes matching the folder.
TEST_F(AlbumUpserts, ACompilationTrackPathOfAnotherTypeFailsTheFolderMatch) {
    const auto first = album(
        {.fallback_artist = artist("Aster"), .title = "Hits", .file_path = "/m/hits/1.flac", .compilation = true});
    ASSERT_TRUE(first);
    track_in(*first, "/m/hits/1.flac");
    // The bytes still spell /m/hits/1.flac, so a reader that ignored the stored type would find
    // the folder and return the compilation.
    db.exec("UPDATE track SET file_path = CAST(file_path AS BLOB) WHERE album_id = ?", *first);
    // No tag, no flag and the same title: the conditions under which the folder is looked at. A
    // file with a tag would skip the stored paths and miss the error.
    scanner::upserts::AlbumUpsert input{.fallback_artist = artist("Boreal"), .title = "Hits", .file_path = "/m/hits/2.flac"};
    auto found = scanner::upserts::upsert_album(*conn, input);
    ASSERT_FALSE(found);
    EXPECT_NE(found.error().message.find("file_path"), std::string::npos) << found.error().message;
}

TEST_F(AlbumUpserts, WindowsFolderMatchIgnoresCaseAndTheLowerIdWins) {
    // Gives the tag but not the flag, so the row starts as an ordinary album and is_compilation is
    // set by UPDATE below.
    const auto various = [&](std::string_view path) {
        return album(
            {.fallback_artist = artist("Aster"), .title = "Mix", .file_path = path, .album_artist = "Various Artists"});
    };
    const auto low = various(R"(D:\Music\Mix\1.flac)");
    track_in(*low, R"(D:\Music\Mix\1.flac)");
    db.exec("UPDATE album SET is_compilation = 1 WHERE id = ?", *low);
    // A second compilation of the same title filed under another artist.
    const auto high = album({.title = "Mix", .file_path = R"(D:\Music\Mix\2.flac)", .album_artist = "Label"});
    // Now two flagged albums share title and folder, so the folder match has two candidates that
    // differ in artist and id.
    db.exec("UPDATE album SET is_compilation = 1 WHERE id = ?", *high);
    track_in(*high, R"(D:\Music\Mix\2.flac)");
    // The last check means something only if the ids rise in the order of creation, so that is
    // asserted first.
    ASSERT_LT(*low, *high);
    // "d:\music\mix" equals both stored folders once case is ignored, which the drive-letter paths
    // allow on any platform the test runs on. Of the two matches the lower id is returned.
    EXPECT_EQ(album({.fallback_artist = artist("Boreal"), .title = "Mix", .file_path = R"(d:\music\mix\9.flac)"}), low);
}

TEST_F(AlbumUpserts, AFoundAlbumGainsTheFlagButKeepsItsFirstArtistText) {
    const auto first = album(
        {.fallback_artist = artist("Aster"), .title = "Live", .file_path = "/m/l/1.flac", .album_artist = "Boreal"});
    EXPECT_EQ(int_of("is_compilation", *first), 0);
    // "BOREAL" resolves to the artist of the first file, so the row is found. The flag goes from 0
    // to 1, while the stored text keeps its first spelling.
    EXPECT_EQ(album({.title = "Live", .file_path = "/m/l/2.flac", .album_artist = "BOREAL", .compilation = true}),
              first);
    EXPECT_EQ(int_of("is_compilation", *first), 1);
    EXPECT_EQ(text_of("album_artist", *first), "Boreal");
    // A later unflagged file never clears the flag.
    EXPECT_EQ(album({.title = "Live", .file_path = "/m/l/3.flac", .album_artist = "Boreal"}), first);
    EXPECT_EQ(int_of("is_compilation", *first), 1);
}

// The scan's memo must give exactly what the plain upsert gives, step by step:
// the same rows returned and the same album rows left, also where a later file
// adds an album-artist text or the flag, or joins a compilation by folder.
TEST_F(AlbumUpserts, TheScanMemoGivesWhatThePlainUpsertGives) {
    struct Step {
        scanner::upserts::AlbumUpsert input;
        bool store_track = false;  // a track of the returned album at input.file_path
    };
    // Order matters, as each step works on the rows left by those before it. The first "Hits" step
    // stores its track in /m/h, so the next file there can join by folder, while the one in
    // /m/other cannot. Spellings such as "live " and "aster" must reach the same memo entries as
    // "Live" and "Aster".
    const std::vector<Step> steps = {
        {{.title = "Live", .file_path = "/m/l/1.flac"}, true},
        {{.title = "live ", .file_path = "/m/l/2.flac"}},
        {{.title = "Live", .file_path = "/m/l/3.flac", .album_artist = "Boreal"}},
        {{.title = "Live", .file_path = "/m/l/4.flac", .album_artist = "Boreal", .compilation = true}},
        {{.title = "Live", .file_path = "/m/l/5.flac", .album_artist = "Boreal"}},
        {{.title = "Hits", .file_path = "/m/h/1.flac", .compilation = true}, true},
        {{.title = "Hits", .file_path = "/m/h/2.flac"}},
        {{.title = "Hits", .file_path = "/m/other/3.flac"}},
        {{.title = "Hits", .file_path = "/m/h/4.flac", .compilation = true}},
        {{.title = "Demos", .file_path = "/m/d/1.flac", .album_artist = " "}},
        {{.title = "Demos", .file_path = "/m/d/2.flac", .album_artist = "Aster", .album_artist_mbid = "x"}},
        {{.title = "Demos", .file_path = "/m/d/3.flac", .album_artist = "aster", .album_artist_mbid = "x"}},
    };
    // A null memo picks the plain overload; the rest is the same for both runs. All steps share
    // one transaction because the memo forgets its albums after a commit, and a commit per step
    // would leave it little to answer.
    const auto run = [&](test::ProfileDb& target, scanner::upserts::UpsertCache* memo) {
        const std::int64_t library = target.library("L");
        // Keeps the connection borrowed until the lambda returns; c refers into it and must not
        // outlive it.
        auto held = target.pool().acquire();
        EXPECT_TRUE(held);
        auto& c = **held;
        EXPECT_TRUE(c.exec("BEGIN"));
        std::vector<std::optional<std::int64_t>> ids;
        for (const auto& step : steps) {
            auto id = memo ? scanner::upserts::upsert_album(*memo, c, step.input)
                           : scanner::upserts::upsert_album(c, step.input);
            ids.push_back(ok(std::move(id)));
            if (step.store_track && ids.back()) {
                // Written through c itself: the row is not committed yet, and a separate
                // connection would not see it.
                const auto stored = scanner::upserts::run_bound(
                    c, "INSERT INTO track (library_id, file_path, file_hash, file_size, file_modified, title, album_id,"
                       " duration_ms, added_at) VALUES (?, ?, 'h', 1, 1, 't', ?, 1, 1)",
                    library, step.input.file_path, *ids.back());
                EXPECT_TRUE(stored) << stored.error().message;
            }
        }
        EXPECT_TRUE(c.exec("COMMIT"));
        return ids;
    };
    // Packs the album rows into one string for comparing. COALESCE is needed because || with a
    // NULL gives NULL and group_concat skips NULLs, so an album without artist or text would drop
    // out unnoticed.
    const auto albums = [](test::ProfileDb& target) {
        return target.text("SELECT group_concat(id || ':' || canonical_title || ':' || COALESCE(artist_id, '-') || ':'"
                           " || COALESCE(album_artist, '-') || ':' || is_compilation, ' ') FROM album");
    };
    // Two fresh databases, so both runs number their rows from the same start. Otherwise equal ids
    // would say nothing.
    test::ProfileDb plain_db;
    test::ProfileDb memo_db;
    scanner::upserts::UpsertCache memo;
    EXPECT_EQ(run(memo_db, &memo), run(plain_db, nullptr));
    EXPECT_EQ(albums(memo_db), albums(plain_db));
    // Shows that the memo took part; an unused one would pass the checks above as well. The
    // entries are still there after COMMIT, so they are dropped at a later use and not by the
    // commit itself.
    EXPECT_FALSE(memo.albums.empty());
}

// Another writer may delete or move an album between two transactions of the
// scan: the memo met it before that writer's commit and must look again.
TEST_F(AlbumUpserts, TheScanMemoForgetsItsAlbumsAfterACommit) {
    scanner::upserts::UpsertCache memo;
    const scanner::upserts::AlbumUpsert input{.title = "Live", .file_path = "/m/l/1.flac", .album_artist = "Boreal"};
    ASSERT_TRUE(conn->exec("BEGIN"));
    const auto first = ok(scanner::upserts::upsert_album(memo, *conn, input));
    // Within the transaction the memo may answer, and it must give the row just made.
    EXPECT_EQ(ok(scanner::upserts::upsert_album(memo, *conn, input)), first);
    ASSERT_TRUE(conn->exec("COMMIT"));
    // Runs between the two transactions, where another writer could get in. The memo still holds
    // the id of a row that is now gone.
    db.exec("DELETE FROM album");
    ASSERT_TRUE(conn->exec("BEGIN"));
    const auto again = ok(scanner::upserts::upsert_album(memo, *conn, input));
    ASSERT_TRUE(conn->exec("COMMIT"));
    ASSERT_TRUE(again);
    // Looks for the row instead of comparing ids, since SQLite may hand out a deleted row's id
    // again and again could equal first.
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM album WHERE id = ?", *again), 1);
    EXPECT_EQ(text_of("album_artist", *again), "Boreal");
}

}  // namespace
}  // namespace larkspin
