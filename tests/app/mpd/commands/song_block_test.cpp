// The song block that describes a queue entry, and the query that reads it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "app/mpd/songs/song_info.hpp"
#include "app/mpd/songs/song_queries.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/db/pool.hpp"
#include "support/temp_dir.hpp"
#include "mpd_fixture.hpp"

namespace larkspin::test {
namespace {

// Whole queues are written straight into text, single songs as pairs: both must
// give the same bytes, so every block below is checked through both.
std::string song_block_text(const mpd::MpdQueueSongRow& song) {
    // Both outputs start with something already in them, which shows that the two writers append
    // and leave earlier content alone.
    std::vector<mpd::ResponsePair> pairs{{"before", "kept"}};
    mpd::write_song_info(song, pairs);
    std::string direct = "before: kept\n";
    mpd::append_song_block(song, direct);
    const std::string formatted = mpd::format_pairs(pairs);
    EXPECT_EQ(direct, formatted);
    return formatted;
}

// Empty and unset are different things: an empty title still gets its line, while the artist,
// album and number fields that were never set get none. The length of 215'500 ms is cut to 215 in
// Time and kept in full in duration, and a modification time of 0 is the start of 1970.
TEST(SongBlock, BareEntryHasOnlyTheAlwaysPresentPairs) {
    mpd::MpdQueueSongRow song;
    song.queue_id = 7;
    song.position = 3;
    song.file_path = "/music/a.flac";
    song.title = "";
    song.duration_ms = 215'500;
    song.file_modified = 0;
    EXPECT_EQ(song_block_text(song),
              "before: kept\nfile: /music/a.flac\nLast-Modified: 1970-01-01T00:00:00Z\nTime: 215\n"
              "duration: 215.500\nTitle: \nPos: 3\nId: 7\n");
}

TEST(SongBlock, FullEntryKeepsTheTagOrderAndOneLinePerValue) {
    mpd::MpdQueueSongRow song;
    song.queue_id = 12;
    song.position = 0;
    song.file_path = "/music/b.flac";
    // The line break has to become a space. The protocol ends a value at the newline, so a client
    // would otherwise read "Lines" as a line of its own.
    song.title = "Two\nLines";
    song.duration_ms = 999;
    song.artist_name = "A, B";
    // Set but empty, so "Album: " is still written, unlike an album title that is not set.
    song.album_title = "";
    song.album_artist_name = "A";
    song.track_number = 4;
    song.disc_number = 2;
    song.year = 1999;
    // The last 123 ms are dropped, since the date is shown in whole seconds.
    song.file_modified = 1'700'000'000'123;
    EXPECT_EQ(song_block_text(song),
              "before: kept\nfile: /music/b.flac\nLast-Modified: 2023-11-14T22:13:20Z\nTime: 0\nduration: 0.999\n"
              "Title: Two Lines\nArtist: A, B\nAlbum: \nAlbumArtist: A\nTrack: 4\nDisc: 2\nDate: 1999\nPos: 0\n"
              "Id: 12\n");
}

TEST(SongBlock, NumberAndDateEdges) {
    struct Case {
        std::int64_t ms;
        const char* shown;
    };
    // Times before 1970 are rounded down and not towards zero: -1 ms is the last second of 1969,
    // and one day and 1 ms before the epoch is 23:59:59 on 30 December. The leap day of 2000
    // checks the calendar arithmetic. The two ends of the 64-bit range have no date to show and
    // fall back to the epoch.
    for (const Case& c : {Case{0, "1970-01-01T00:00:00Z"}, Case{-1, "1969-12-31T23:59:59Z"},
                          Case{-86'400'001, "1969-12-30T23:59:59Z"}, Case{951'782'400'000, "2000-02-29T00:00:00Z"},
                          Case{INT64_MAX, "1970-01-01T00:00:00Z"}, Case{INT64_MIN, "1970-01-01T00:00:00Z"}})
        EXPECT_EQ(mpd::song_last_modified(c.ms), c.shown) << c.ms;
    EXPECT_EQ(mpd::seconds_with_millis(-5), "0.000");
    EXPECT_EQ(mpd::seconds_with_millis(245'600), "245.600");
    mpd::MpdQueueSongRow negative;
    negative.duration_ms = -3000;
    std::vector<mpd::ResponsePair> pairs;
    mpd::write_song_info(negative, pairs);
    // The indexes rely on the fixed order of the pairs: file, Last-Modified, Time, duration. A
    // negative length shows as zero in both forms.
    EXPECT_EQ(pairs[2], (mpd::ResponsePair{"Time", "0"}));
    EXPECT_EQ(pairs[3], (mpd::ResponsePair{"duration", "0.000"}));
}

TEST(SongBlock, DirectTextMatchesThePairsAtTheEdges) {
    struct Case {
        const char* name;
        mpd::MpdQueueSongRow song;
    };
    // Starts each case from the same plain song with a path, so a case names just the fields it is
    // about.
    const auto with = [](auto change) {
        mpd::MpdQueueSongRow song;
        song.file_path = "/m/a.flac";
        change(song);
        return song;
    };
    // The date cases sit at the edges of the four-digit years: one is 1 ms before the start of
    // year 1, another is the first moment of year 10000. 86'399'999 is the last millisecond of the
    // first day of 1970.
    const Case cases[] = {
        {"network path with a line break", with([](auto& s) { s.file_path = "lsnet://nas-1/A\nB/c.flac"; })},
        {"network root", with([](auto& s) { s.file_path = "lsnet://nas-1/"; })},
        {"breaks in every text", with([](auto& s) {
             s.title = "t\r\n";
             s.artist_name = "a\nb";
             s.album_title = "\r";
             s.album_artist_name = "x\ny";
         })},
        {"negative numbers", with([](auto& s) {
             s.queue_id = -1;
             s.position = INT64_MIN;
             s.track_number = -7;
             s.disc_number = 0;
             s.year = INT64_MAX;
             s.duration_ms = INT64_MAX;
         })},
        {"dates around the year limits", with([](auto& s) { s.file_modified = -62'135'596'800'001; })},
        {"a year past four digits", with([](auto& s) { s.file_modified = 253'402'300'800'000; })},
        {"a second before midnight", with([](auto& s) { s.file_modified = 86'399'999; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The comparison is inside the helper, so its result is not needed. No text is expected
        // here; the two writers just have to agree.
        song_block_text(c.song);
    }
}

// Knows a single source, so one lookup function serves both the found and the missing case.
std::optional<std::string> one_registered_source(std::string_view id) {
    if (id == "nas-1") return std::string("Music on NAS");
    return std::nullopt;
}

TEST(SongBlock, NetworkLocationsNameTheirRegisteredSource) {
    // The lookup is set for the whole process and not for one song, so it has to be in place
    // before the blocks are built.
    netlib_uri::set_source_name_lookup(&one_registered_source);
    mpd::MpdQueueSongRow song;
    song.file_path = "lsnet://nas-1/Rock/a.flac";
    const std::string block = song_block_text(song);
    song.file_path = "lsnet://gone-2/Rock/a.flac";
    const std::string gone = song_block_text(song);
    // Cleared before the checks, so that no later test sees the name: the next one expects "?" for
    // the same nas-1.
    netlib_uri::set_source_name_lookup(nullptr);
    // "before: kept\n" is 13 characters long, so the search from 13 finds the end of the file line
    // and the cut keeps the first two lines.
    EXPECT_EQ(block.substr(0, block.find('\n', 13)), "before: kept\nfile: Music on NAS/Rock/a.flac");
    EXPECT_EQ(gone.substr(0, gone.find('\n', 13)), "before: kept\nfile: ?/Rock/a.flac");
}

// The source id is never shown: without a registered name it becomes "?", and the root of a source
// is "?" alone, with no slash. The scheme counts just at the start of the path, so a local path
// that contains it further on stays as it is.
TEST(SongBlock, NetworkLocationsShowAnUnknownSource) {
    EXPECT_EQ(mpd::song_display_path("lsnet://nas-1/Music/a.flac"), "?/Music/a.flac");
    EXPECT_EQ(mpd::song_display_path("lsnet://nas-1/"), "?");
    EXPECT_EQ(mpd::song_display_path("/home/u/lsnet://x"), "/home/u/lsnet://x");
    // Not a well-formed network address: shown as stored.
    EXPECT_EQ(mpd::song_display_path("lsnet://nas-1/../etc"), "lsnet://nas-1/../etc");
}

// The tables the song reads join, with no constraint beyond their keys, so a
// test can store any value in any column.
constexpr std::string_view kSongTables =
    "CREATE TABLE queue_item (id INTEGER PRIMARY KEY, position INTEGER, track_id INTEGER);"
    "CREATE TABLE track (id INTEGER PRIMARY KEY, file_path TEXT, title TEXT, duration_ms INTEGER,"
    " album_id INTEGER, track_number INTEGER, disc_number INTEGER, year INTEGER, file_modified INTEGER);"
    "CREATE TABLE album (id INTEGER PRIMARY KEY, title TEXT, artist_id INTEGER);"
    "CREATE TABLE artist (id INTEGER PRIMARY KEY, name TEXT);"
    "CREATE TABLE track_artist (track_id INTEGER, artist_id INTEGER, position INTEGER);";

// The song row's NULL rule on tables that allow NULL everywhere: a missing title,
// length or modification time is "" or 0, on the single-song and the list reads.
TEST(SongQuery, ANullWhereTheRowWantsAValueReadsAsZeroOrEmpty) {
    TempDir dir;
    auto opened = db::Pool::open(db::PoolOptions{.file = dir.path() / "songs.db", .max_connections = 1});
    ASSERT_TRUE(opened) << opened.error().message;
    db::Pool& pool = **opened;
    auto made = pool.with_connection([](db::SqliteConnection& conn) {
        // Only the path and the keys are filled in; title, length, modification time and the rest
        // stay NULL.
        return conn.exec(
            std::string(kSongTables) +
            "INSERT INTO track (id, file_path) VALUES (1, '/m/a.flac');"
            "INSERT INTO queue_item (id, position, track_id) VALUES (5, 0, 1);");
    });
    ASSERT_TRUE(made) << made.error().message;
    const std::string bare = "file: /m/a.flac\nLast-Modified: 1970-01-01T00:00:00Z\nTime: 0\nduration: 0.000\n"
                             "Title: \nPos: 0\nId: 5\n";
    auto one = mpd::songs::by_id(pool, 5);
    ASSERT_TRUE(one) << one.error().to_string();
    // Two levels are checked: the read worked, and it found a row. An unknown id would pass the
    // first and fail here.
    ASSERT_TRUE(*one);
    EXPECT_EQ(song_block_text(**one), "before: kept\n" + bare);
    auto listed = mpd::songs::in_range(pool, 0, 1);
    ASSERT_TRUE(listed) << listed.error().to_string();
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(song_block_text(listed->front()), "before: kept\n" + bare);
    // Closes the database before the temporary directory, declared first and so destroyed last,
    // removes its files.
    pool.close();
}

// The song rows are read by column name under their type rules: a value stored
// with another type fails the single-song and the list reads alike, whichever
// column holds it, rather than being read as whatever its bytes spell.
TEST(SongQuery, AValueOfAnotherTypeFailsTheRead) {
    struct Case {
        std::string_view column;
        std::string_view update;
    };
    // SQLite stores each of these values as given: 2.5 is not whole, so it stays a real number in
    // an integer column, and 'yesterday' stays text. The title cast to a blob holds the very bytes
    // of "Song" and still has to be refused, because the type is what counts.
    const Case cases[] = {
        {"title", "UPDATE track SET title = CAST('Song' AS BLOB)"},
        {"file_modified", "UPDATE track SET file_modified = 'yesterday'"},
        {"track_number", "UPDATE track SET track_number = 2.5"},
        {"album_title", "UPDATE album SET title = x'00ff'"},
        {"artist name", "UPDATE artist SET name = x'00ff'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        // A new database for each case, so that its one wrong value is the sole reason for a
        // failure.
        TempDir dir;
        auto opened = db::Pool::open(db::PoolOptions{.file = dir.path() / "songs.db", .max_connections = 1});
        ASSERT_TRUE(opened) << opened.error().message;
        db::Pool& pool = **opened;
        auto made = pool.with_connection([&](db::SqliteConnection& conn) {
            auto done = conn.exec(
                std::string(kSongTables) +
                "INSERT INTO artist (id, name) VALUES (1, 'Amy');"
                "INSERT INTO album (id, title, artist_id) VALUES (1, 'Record', 1);"
                "INSERT INTO track VALUES (1, '/m/a.flac', 'Song', 1000, 1, 3, 1, 2001, 5000);"
                "INSERT INTO track_artist VALUES (1, 1, 0);"
                "INSERT INTO queue_item (id, position, track_id) VALUES (5, 0, 1);");
            // Hands back the first failure, so the assertion below reports a broken setup and the
            // update does not run on missing rows.
            if (!done) return done;
            return conn.exec(std::string(c.update));
        });
        ASSERT_TRUE(made) << made.error().message;
        // The single-song read joins the credits in SQL, which turns a number into text.
        if (c.column != "artist name") {
            // False here means an error. A row that was merely not found would be a successful
            // read with an empty optional inside, and the check would fail.
            EXPECT_FALSE(mpd::songs::by_id(pool, 5));
        }
        auto listed = mpd::songs::in_range(pool, 0, 1);
        EXPECT_FALSE(listed);
        pool.close();
    }
}

using SongQueryTest = MpdCommandsTest;

// Credit order differs from both the insertion order and the alphabet: Zed has credit position 0,
// Amy 1, so the line reads "Zed, Amy". Band comes from the album's own artist and is not among the
// track's credits.
TEST_F(SongQueryTest, ArtistsInCreditOrderAndTheAlbumsOwnArtist) {
    add_track(1, 123'456);
    add_track(2, 1'000);
    sql("INSERT INTO artist (id, name, canonical_name) VALUES (1, 'Zed', 'zed'), (2, 'Amy', 'amy'), "
        "(3, 'Band', 'band')");
    sql("INSERT INTO album (id, title, canonical_title, artist_id) VALUES (1, 'Record', 'record', 3)");
    sql("UPDATE track SET album_id = 1, track_number = 5, disc_number = 1, year = 2001, "
        "file_modified = 1000 WHERE id = 1");
    // Inserted out of credit order: the credit position decides.
    sql("INSERT INTO track_artist (track_id, artist_id, role, position) VALUES (1, 2, 'feature', 1), "
        "(1, 1, 'main', 0)");
    // The rows get ids 1 to 3 in this order, so id 2 is the first of the two places of track 1, at
    // position 1.
    queue({2, 1, 1});  // a track queued twice has its credits at both places
    EXPECT_EQ(wire("playlistid 2"),
              "file: /music/1.flac\nLast-Modified: 1970-01-01T00:00:01Z\nTime: 123\nduration: 123.456\n"
              "Title: Song 1\nArtist: Zed, Amy\nAlbum: Record\nAlbumArtist: Band\nTrack: 5\nDisc: 1\nDate: 2001\n"
              "Pos: 1\nId: 2\n");
    // Track 2 has no album, credits or numbers, so none of the values of its neighbours may show
    // up in its block.
    EXPECT_EQ(keys_of("playlistid 1"), "file,Last-Modified,Time,duration,Title,Pos,Id");
    // Whole-queue and range reads gather the credits apart: same blocks.
    EXPECT_EQ(wire("playlistinfo"), wire("playlistid 1") + wire("playlistid 2") + wire("playlistid 3"));
    // The range excludes its end, so "1:2" is the single entry at position 1, which has id 2.
    EXPECT_EQ(wire("playlistinfo 1:2"), wire("playlistid 2"));
    EXPECT_EQ(wire("playlistinfo 2:3"), wire("playlistid 3"));
    EXPECT_EQ(wire("playlistid"), wire("playlistinfo"));
}

}  // namespace
}  // namespace larkspin::test
