// The edit database sync on seeded rows of a real profile database: credits,
// respellings, albums, genres, the composer tag, years, and the rollback of a
// sync that fails half-way.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/commands/track/track_fixture.hpp"
#include "app/library/edit/db_sync.hpp"

namespace larkspin::test {
namespace {

using library::edit::TrackEdit;

// Runs the edit sync against rows seeded in a real profile database and reads the outcome back as
// plain text. The set-up files one song by Ann under the album "Old", with a year and a composer
// tag; a test then passes a partial edit through the sync helper and compares single column
// values. Steps inside one test share the same rows, so a later expectation often depends on what
// an earlier edit left behind. The failure test compares a snapshot of the tables taken before and
// after.
class DbSyncTest : public TrackCommandTest {
protected:
    void SetUp() override {
        TrackCommandTest::SetUp();
        ann = artist("Ann");
        old_album = album("Old", ann);
        exec("UPDATE album SET album_artist = 'Ann' WHERE id = ?", old_album);
        song = track({.title = "Song", .album_id = old_album, .artist_id = ann, .year = 1999});
        exec("INSERT INTO track_tag (track_id, key, value) VALUES (?, 'COMPOSER', 'Cleo')", song);
    }
    // An id of 0 stands for the seeded song, so only a test that wants another track, such as a
    // missing one, passes an id.
    tl::expected<void, AppError> sync(const TrackEdit& edit, std::int64_t id = 0) {
        return library::db_sync::apply_edit(*pool, edit, id ? id : song);
    }
    // Reads the first column of the first row. SQL NULL comes back as "NULL", an empty result as
    // "none" and a database error as its message, so each shows up as a readable mismatch in the
    // caller's comparison. The id is bound in every call, so the statement needs a parameter even
    // when it has no use for one.
    std::string text(std::string_view sql, std::int64_t id) {
        auto v = pool->with_connection([&](db::SqliteConnection& c) -> tl::expected<std::string, DatabaseError> {
            auto stmt = c.bound(sql, id);
            if (!stmt) return tl::unexpected(stmt.error());
            auto row = (*stmt)->step();
            if (!row) return tl::unexpected(row.error());
            return *row ? (*stmt)->column_text(0).value_or("NULL") : std::string("none");
        });
        return v ? *v : v.error().message;
    }
    // Lists the song's credits as name@position, for example "Ann@0, Bob@1". With no credits
    // group_concat yields NULL, which the reader turns into "NULL".
    std::string credits() {
        return text("SELECT group_concat(a.name || '@' || ta.position, ', ') FROM (SELECT * FROM track_artist"
                    " WHERE track_id = ?1 ORDER BY position) ta JOIN artist a ON a.id = ta.artist_id",
                    song);
    }
    // Joins the rows into one string for a before and after comparison. The ifnull calls matter:
    // one NULL operand makes the whole || result NULL, and group_concat skips NULLs, so such a
    // track would vanish from the snapshot. The condition on ?1 is there only to take the bound
    // id.
    std::string everything() {
        return text("SELECT (SELECT group_concat(x, '|') FROM (SELECT name AS x FROM artist UNION ALL"
                    " SELECT title FROM album UNION ALL SELECT name FROM genre UNION ALL"
                    " SELECT title || ifnull(year, '') || ifnull(album_id, '') || ifnull(primary_artist, '')"
                    " FROM track UNION ALL SELECT artist_id || position FROM track_artist"
                    " UNION ALL SELECT key || value FROM track_tag)) WHERE ?1 = ?1",
                    0);
    }

    std::int64_t ann = 0, old_album = 0, song = 0;
};

TEST_F(DbSyncTest, CreditsFollowTheArtistText) {
    struct Case {
        std::string artist;
        std::string credits;
        std::string primary;
    };
    // The order of the cases matters, since each sync starts from the artists and credits the
    // previous one left. Bob's row is made by the first case, renamed "bob" by the second and
    // "Bob" again by the third; the last case can expect Bob as primary only because the third put
    // him there.
    const Case cases[] = {
        {"Ann; Bob; Ann", "Ann@0, Bob@1", "Ann"},
        {"bob; BOB", "bob@0", "bob"},  // one row for both spellings, renamed to the first written form
        {"Bob; ann", "Bob@0, ann@1", "Bob"},  // each written form not credited now renames its row
        {" ; ", "NULL", "Bob"},               // no credits left; the primary artist stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.artist);
        ASSERT_TRUE(sync({.artist = c.artist}));
        EXPECT_EQ(credits(), c.credits);
        EXPECT_EQ(text("SELECT a.name FROM track t JOIN artist a ON a.id = t.primary_artist WHERE t.id = ?", song),
                  c.primary);
    }
    EXPECT_EQ(text("SELECT COUNT(*) FROM artist WHERE canonical_name = 'ann' AND ?1 = 0", 0), "1") << "Ann was renamed, not copied";
}

TEST_F(DbSyncTest, TitleYearGenreAndComposer) {
    // Only the title is given, so it is trimmed and stored while the year and album keep their
    // seeded values.
    ASSERT_TRUE(sync({.title = "  New  "}));
    EXPECT_EQ(text("SELECT title || '|' || year || '|' || album_id FROM track WHERE id = ?", song),
              "New|1999|" + std::to_string(old_album));
    // Zero is the clearing value for a year, and a blank composer removes the tag row itself, as
    // the count of 0 below shows. The genre text splits at both the semicolon and the backslash,
    // and "rock" is dropped as a repeat of "Rock".
    ASSERT_TRUE(sync({.year = 0, .genre = "Rock;rock\\Pop", .composer = "   "}));
    EXPECT_EQ(text("SELECT ifnull(year, 'NULL') FROM track WHERE id = ?", song), "NULL");
    EXPECT_EQ(text("SELECT ifnull(year, 'NULL') FROM album WHERE id = ?", old_album), "NULL");
    EXPECT_EQ(text("SELECT group_concat(g.name, ',') FROM (SELECT * FROM track_genre WHERE track_id = ?1"
                   " ORDER BY genre_id) tg JOIN genre g ON g.id = tg.genre_id",
                   song),
              "Rock,Pop");
    EXPECT_EQ(text("SELECT COUNT(*) FROM track_tag WHERE track_id = ?", song), "0");
    ASSERT_TRUE(sync({.year = 2004, .composer = "Dee"}));
    EXPECT_EQ(text("SELECT year FROM album WHERE id = ?", old_album), "2004") << "the album year follows its track";
    EXPECT_EQ(text("SELECT value FROM track_tag WHERE track_id = ? AND key = 'COMPOSER'", song), "Dee");
}

TEST_F(DbSyncTest, AlbumEditsMoveTheTrackAndKeepOldRows) {
    ASSERT_TRUE(sync({.album = ""}));
    EXPECT_EQ(text("SELECT ifnull(album_id, 'NULL') FROM track WHERE id = ?", song), "NULL");
    EXPECT_EQ(text("SELECT COUNT(*) FROM album WHERE id = ?", old_album), "1") << "left without tracks, not deleted";

    // The id is read back because the track need not return to the album row it left.
    ASSERT_TRUE(sync({.album = "Old"}));
    const std::string back = text("SELECT album_id FROM track WHERE id = ?", song);
    exec("UPDATE album SET artwork_id = ?, artwork_source = 'folder' WHERE id = ?", artwork("feed"), std::stoll(back));
    // Only the album artist changes, yet the track must land on another album row: the title "Old"
    // is kept, while both the text column and the linked artist become Zed.
    ASSERT_TRUE(sync({.album_artist = "Zed"}));
    const std::string moved = text("SELECT album_id FROM track WHERE id = ?", song);
    EXPECT_NE(moved, back);
    EXPECT_EQ(text("SELECT al.title || '|' || al.album_artist || '|' || a.name || '|' || al.is_compilation || '|' ||"
                   " al.artwork_source FROM album al JOIN artist a ON a.id = al.artist_id WHERE al.id = ?",
                   std::stoll(moved)),
              "Old|Zed|Zed|0|folder")
        << "filed under the new album artist, with the old album's cover";
}

// A retitled album keeps its cover, but only on an album that has none of its
// own and no other track: the cover never overrides or joins another album's.
TEST_F(DbSyncTest, ARetitledAlbumTakesTheOldCoverOnlyToABareEmptyAlbum) {
    exec("UPDATE album SET artwork_id = ?, artwork_source = 'embedded' WHERE id = ?", artwork("feed"), old_album);
    const auto other = track({.title = "Other", .artist_id = ann});
    struct Case {
        const char* name;
        const char* title;
        std::function<void()> prepare;
        std::string source;  // the track's album's artwork source afterwards
    };
    const Case cases[] = {
        {"a new album", "Fresh", [] {}, "embedded"},
        {"an album with a cover of its own", "Covered",
         [&] {
             exec("UPDATE album SET artwork_id = ?, artwork_source = 'folder' WHERE id = ?", artwork("beef"),
                  album("Covered", ann));
         },
         "folder"},
        {"an album with another track", "Shared",
         [&] { exec("UPDATE track SET album_id = ? WHERE id = ?", album("Shared", ann), other); }, "NULL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the song back on the covered album, because the previous case moved it away. The
        // preparation has to follow and the sync come last, so that the target album already has
        // its cover or its other track when the edit looks at it.
        exec("UPDATE track SET album_id = ? WHERE id = ?", old_album, song);
        c.prepare();
        ASSERT_TRUE(sync({.album = c.title}));
        EXPECT_EQ(text("SELECT al.title || '|' || ifnull(al.artwork_source, 'NULL') FROM track t"
                       " JOIN album al ON al.id = t.album_id WHERE t.id = ?",
                       song),
                  std::string(c.title) + "|" + c.source);
    }
}

TEST_F(DbSyncTest, AFailedSyncLeavesEveryRowAsItWas) {
    const std::string before = everything();
    // No track has this id, while the artist, album and genre are all new names, so any row added
    // for them before the failure would show in the second snapshot.
    const auto failed = sync({.artist = "Newcomer", .album = "Elsewhere", .genre = "Noise"}, 424242);
    ASSERT_FALSE(failed);
    // The sync has no words of its own: the missing row is the database's failure.
    EXPECT_EQ(failed.error().to_string(),
              "database error: no rows returned by a query that expected to return at least one row");
    EXPECT_EQ(everything(), before);
}

}  // namespace
}  // namespace larkspin::test
