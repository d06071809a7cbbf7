// The three write paths against a real profile database: what a new file
// becomes, what a changed file overwrites and what it must keep, and what a
// re-read unchanged file fills in without touching the rest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/scan/write.hpp"
#include "core/scanner/extract/derived_titles.hpp"
#include "write_fixture.hpp"

namespace larkspin::scan {
namespace {

using scanner::ArtworkSource;

// Sets nearly every kind of field at once, then checks plain columns, derived columns and link
// rows separately, so a failure points at the part of the write that went astray.
TEST_F(WriterTest, NewFileBecomesItsRowAndLinks) {
    auto r = record("song.flac");
    // Han text makes the writer fill the pinyin column: the syllables run together, a blank, then
    // their initials, so 中国人 becomes "zhongguoren zgr".
    r.title = "中国人";
    // The semicolon splits the credit into two names. Positions count from 0, so Alice is at 0 and
    // becomes primary_artist, while Bob at 1 is only a credit.
    r.artist = "Alice; Bob";
    r.album = "Summer";
    r.year = 2019;
    r.track_number = 3;
    r.disc_number = 1;
    r.track_total = 10;
    r.bit_depth = 24;
    r.codec = "FLAC";
    r.musical_key = "Am";
    r.rating = 196;
    r.rg_track_gain_db = -6.5;
    r.genres = {"Rock", "Pop"};
    r.artwork = picture("cover1");
    r.extra_tags = TrackTags{{"COMPOSER", "Carol"}, {"MOOD", "calm"}};
    const auto id = add(r);

    EXPECT_EQ(db.integer("SELECT library_id FROM track WHERE id = ?", id), library);
    EXPECT_EQ(db.integer("SELECT folder_id FROM track WHERE id = ?", id), folder);
    EXPECT_EQ(db.integer("SELECT added_at FROM track WHERE id = ?", id), kScannedAt);
    EXPECT_EQ(db.integer("SELECT is_available FROM track WHERE id = ?", id), 1);
    EXPECT_EQ(db.integer("SELECT year FROM track WHERE id = ?", id), 2019);
    EXPECT_EQ(db.integer("SELECT track_total FROM track WHERE id = ?", id), 10);
    // The record gives a track total but no disc total, and a value the file lacks has to arrive
    // as NULL, not as 0.
    EXPECT_EQ(db.integer("SELECT disc_total IS NULL FROM track WHERE id = ?", id), 1);
    EXPECT_EQ(db.integer("SELECT bit_depth FROM track WHERE id = ?", id), 24);
    EXPECT_EQ(db.integer("SELECT rating FROM track WHERE id = ?", id), 196);
    EXPECT_EQ(db.text("SELECT musical_key FROM track WHERE id = ?", id), "Am");
    EXPECT_EQ(db.text("SELECT pinyin FROM track WHERE id = ?", id), "zhongguoren zgr");
    EXPECT_EQ(db.text("SELECT a.name FROM track t JOIN artist a ON a.id = t.primary_artist WHERE t.id = ?", id),
              "Alice");
    EXPECT_EQ(credits(id), "Alice@0,Bob@1");
    // Asks for exceptions rather than for matches, so Bob's second place must not give him another
    // role either.
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM track_artist WHERE role <> 'main'"), 0);
    EXPECT_EQ(genres(id), "Pop,Rock");
    EXPECT_EQ(db.text("SELECT group_concat(key || '=' || value, ',') FROM track_tag WHERE track_id = ?", id),
              "COMPOSER=Carol,MOOD=calm");
    // The album is filed under the primary artist and takes the file's cover.
    EXPECT_EQ(db.text("SELECT a.name FROM album al JOIN artist a ON a.id = al.artist_id"), "Alice");
    EXPECT_EQ(db.text("SELECT w.hash FROM album al JOIN artwork w ON w.id = al.artwork_id"), "cover1");
    EXPECT_EQ(db.text("SELECT artwork_source FROM album"), "embedded");
    EXPECT_EQ(db.text("SELECT w.hash FROM track t JOIN artwork w ON w.id = t.artwork_id WHERE t.id = ?", id),
              "cover1");
}

// A field the file lacks must not bring a made-up row into being: no album title means no album,
// even when the file has a picture that could serve as its cover.
TEST_F(WriterTest, NewFilesWithoutAlbumOrCreditStayBare) {
    auto bare = record("bare.flac");
    bare.artwork = picture("lonely");
    const auto id = add(bare);
    EXPECT_EQ(db.integer("SELECT album_id FROM track WHERE id = ?", id), std::nullopt);
    EXPECT_EQ(db.integer("SELECT primary_artist FROM track WHERE id = ?", id), std::nullopt);
    // The title here is "bare.flac", which has no Han text, so pinyin stays NULL instead of
    // repeating the title.
    EXPECT_EQ(db.integer("SELECT pinyin IS NULL FROM track WHERE id = ?", id), 1);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM album"), 0);
    EXPECT_EQ(link_writes("track_tag"), 0);  // tags not read: nothing written

    auto second = record("second.flac");
    second.album = "Album";
    second.artist = "Alice";
    const auto other = add(second);
    EXPECT_NE(db.integer("SELECT album_id FROM track WHERE id = ?", other), std::nullopt);
    // The picture of the first file belongs to no album and must not turn up as the cover of this
    // one.
    EXPECT_EQ(db.integer("SELECT artwork_id IS NULL FROM album"), 1);
    // Both files of one scan share the scan's time.
    EXPECT_EQ(db.integer("SELECT COUNT(DISTINCT added_at) FROM track"), 1);
}

// One round per source of the cover already there; the newcomer's picture is embedded each time.
// The source's number goes into titles and hashes, because the rounds share one database and need
// an album each.
TEST_F(WriterTest, NewFileNeverReplacesAnAlbumCover) {
    for (const ArtworkSource source : {ArtworkSource::Embedded, ArtworkSource::Folder, ArtworkSource::Manual}) {
        auto first = record(std::string("a") + std::to_string(static_cast<int>(source)) + ".flac");
        first.artist = "Alice";
        first.album = "Album " + std::to_string(static_cast<int>(source));
        first.artwork = picture("old" + std::to_string(static_cast<int>(source)), source);
        add(first);
        // The copy keeps the file hash and changes only the path. add still insists on a new row,
        // so it is the path that decides whether a file is already stored.
        auto next = first;
        next.file_path += ".2";
        next.artwork = picture("new" + std::to_string(static_cast<int>(source)));
        add(next);
        EXPECT_EQ(db.text("SELECT w.hash FROM album al JOIN artwork w ON w.id = al.artwork_id WHERE al.title = ?",
                          first.album),
                  "old" + std::to_string(static_cast<int>(source)));
    }
}

// The two tags make one statement of the write fail, and the counts then show that the track,
// album and artist of the same record are gone as well.
TEST_F(WriterTest, FailingStatementEndsTheWriteAndTheTransactionLeavesNothing) {
    auto r = record("dup.flac");
    r.artist = "Alice";
    r.album = "Album";
    // Keys compare without case: the second insert breaks the key.
    r.extra_tags = TrackTags{{"MOOD", "calm"}, {"mood", "calm"}};
    // Runs the write directly, because add would report the failure that this test wants.
    auto id = in_transaction([&](db::SqliteConnection& conn) { return write_new_file(conn, context(), r); });
    ASSERT_FALSE(id);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM track"), 0);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM album"), 0);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM artist"), 0);
}

// The edited record differs from the first in three ways: values replaced, values removed and
// values left alone. Removed ones must become NULL, since on this path the file's word counts even
// where it says nothing.
TEST_F(WriterTest, ChangedFileRewritesTheRowFromTheFile) {
    auto r = record("song.flac");
    r.artist = "Alice";
    r.album = "Album";
    r.year = 2001;
    r.track_number = 4;
    r.codec = "FLAC";
    r.genres = {"Rock"};
    r.artwork = picture("p1");
    r.extra_tags = TrackTags{{"MOOD", "calm"}};
    const auto id = add(r);
    // 5 differs from kScannedAt, so a write that set added_at again would show up below.
    db.exec("UPDATE track SET added_at = 5 WHERE id = ?", id);

    auto edited = r;
    edited.title = "北京";
    edited.file_hash = "hash-2";
    edited.year.reset();
    edited.track_number.reset();
    edited.codec.reset();
    // There is no album artist, so the album is filed under the primary artist, and the track must
    // end up in an album of Bob's, not of Alice's.
    edited.artist = "Bob";
    edited.genres = {"Jazz"};
    // The track loses its link to the picture, because the changed file no longer has one.
    edited.artwork.reset();
    change(stored(id), edited);

    EXPECT_EQ(db.text("SELECT file_hash FROM track WHERE id = ?", id), "hash-2");
    EXPECT_EQ(db.text("SELECT pinyin FROM track WHERE id = ?", id), "beijing bj");
    EXPECT_EQ(db.integer("SELECT year FROM track WHERE id = ?", id), std::nullopt);
    EXPECT_EQ(db.integer("SELECT track_number FROM track WHERE id = ?", id), std::nullopt);
    EXPECT_EQ(db.integer("SELECT codec IS NULL FROM track WHERE id = ?", id), 1);
    EXPECT_EQ(db.integer("SELECT added_at FROM track WHERE id = ?", id), 5);
    EXPECT_EQ(db.integer("SELECT artwork_id FROM track WHERE id = ?", id), std::nullopt);
    EXPECT_EQ(credits(id), "Bob@0");
    EXPECT_EQ(db.text("SELECT a.name FROM track t JOIN artist a ON a.id = t.primary_artist WHERE t.id = ?", id),
              "Bob");
    EXPECT_EQ(db.text("SELECT a.name FROM track t JOIN album al ON al.id = t.album_id JOIN artist a"
                      " ON a.id = al.artist_id WHERE t.id = ?",
                      id),
              "Bob");
    EXPECT_EQ(genres(id), "Jazz");
    EXPECT_EQ(db.text("SELECT value FROM track_tag WHERE track_id = ?", id), "calm");  // tags present, same
}

// Each case puts a rating into the row by SQL, writes the file as changed and compares. A file
// without a rating never clears the stored one; otherwise the share and the unchanged content
// decide, as the cases show.
TEST_F(WriterTest, ChangedFileRatingFollowsWhoMayWriteIt) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> stored;
        std::optional<std::uint8_t> file;
        bool deep;
        bool on_share;
        bool content_unchanged;
        std::optional<std::int64_t> expected;
    };
    // In the third case deep is set too, and 100 still stands: being on a share outweighs a deep
    // scan. The last two differ only in deep, which alone turns 100 into 200 when the content is
    // unchanged.
    const std::vector<Case> cases = {
        {"file rating sets it", 100, 200, false, false, false, 200},
        {"no file rating keeps it", 100, std::nullopt, false, false, false, 100},
        {"share keeps the stored rating", 100, 200, true, true, false, 100},
        {"share fills a NULL", std::nullopt, 200, false, true, false, 200},
        {"text repair keeps it", 100, 200, false, false, true, 100},
        {"text repair on a deep scan sets it", 100, 200, true, false, true, 200},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto id = add(record("r" + std::to_string(++n) + ".flac"));
        // An empty optional is stored as NULL here, which the fourth case needs in order to show a
        // gap being filled.
        db.exec("UPDATE track SET rating = ? WHERE id = ?", c.stored, id);
        auto edited = record("r" + std::to_string(n) + ".flac");
        edited.rating = c.file;
        // stored is told whether the content is unchanged, although the write goes through the
        // changed path in all six cases.
        change(stored(id, c.content_unchanged), edited, c.deep, c.on_share);
        EXPECT_EQ(db.integer("SELECT rating FROM track WHERE id = ?", id), c.expected);
    }
}

// The enrichment rows are put in by hand with filled_year = 1. A file that states a year takes the
// claim back, and a file without one leaves it standing.
TEST_F(WriterTest, ChangedFileWithAYearResetsWhatEnrichmentFilled) {
    auto r = record("song.flac");
    r.artist = "Alice";
    r.album = "Album";
    r.year = 2001;
    const auto id = add(r);
    const auto album = *db.integer("SELECT album_id FROM track WHERE id = ?", id);
    db.exec("INSERT INTO musicbrainz_album (album_id, status, filled_year, matched_at) VALUES (?, 'applied', 1, 0)",
            album);
    db.exec("INSERT INTO musicbrainz_track (track_id, album_id, recording_mbid, score, filled_year)"
            " VALUES (?, ?, 'rec', 1.0, 1)",
            id, album);
    auto genre = db.insert("INSERT INTO genre (name, canonical_name) VALUES ('Filled', 'filled')");
    db.exec("INSERT INTO musicbrainz_filled_genre (track_id, genre_id) VALUES (?, ?)", id, genre);

    auto no_year = r;
    no_year.year.reset();
    // Goes first, while both flags are still 1. After the write with a year they are 0, and this
    // check could no longer tell "kept" from "already reset".
    change(stored(id), no_year);
    EXPECT_EQ(db.integer("SELECT filled_year FROM musicbrainz_track"), 1);
    EXPECT_EQ(db.integer("SELECT filled_year FROM musicbrainz_album"), 1);

    change(stored(id), r);  // the album's own year is 2001, as the file says
    EXPECT_EQ(db.integer("SELECT filled_year FROM musicbrainz_track"), 0);
    EXPECT_EQ(db.integer("SELECT filled_year FROM musicbrainz_album"), 0);
    // Without file genres the filled genres stay.
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM musicbrainz_filled_genre"), 1);
}

// An album cover gives way in two cases only: when there is none, or when it is embedded and the
// changed file is the album's first track. A cover from a folder, from deezer or set by hand stays
// even for the first track.
TEST_F(WriterTest, ChangedFileReplacesOnlyTheFirstTracksEmbeddedCover) {
    struct Case {
        const char* name;
        const char* album_source;  // NULL: the album has no cover
        bool first_track;
        bool replaced;
    };
    const std::vector<Case> cases = {
        {"no cover yet", nullptr, false, true},
        {"embedded, first track", "embedded", true, true},
        {"embedded, later track", "embedded", false, false},
        {"folder", "folder", true, false},
        {"deezer", "deezer", true, false},
        {"manual", "manual", true, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string album = "Album " + std::to_string(++n);
        auto first = record(album + "/01.flac");
        first.artist = "Alice";
        first.album = album;
        first.disc_number = 1;
        first.track_number = 1;
        auto second = first;
        second.file_path = "/music/" + album + "/02.flac";
        // With track number 2 on disc 1 this file sorts after the first one. If the missing disc
        // sorted before disc 1, it would count as the first track and the third case would replace
        // the cover.
        second.disc_number.reset();  // a missing disc counts as disc 1
        second.track_number = 2;
        auto unnumbered = first;
        // Its path sorts ahead of the other two, so an order by path, or one that puts a missing
        // number first, would make this the album's first track and the second case would fail.
        unnumbered.file_path = "/music/" + album + "/00.flac";
        unnumbered.track_number.reset();  // sorts after every numbered track
        const auto first_id = add(first);
        const auto second_id = add(second);
        add(unnumbered);
        const auto album_id = *db.integer("SELECT album_id FROM track WHERE id = ?", first_id);
        // None of the three files has a picture, so the album has no cover yet. A null source
        // leaves it that way; the other cases get an old cover of the given source.
        if (c.album_source) {
            const auto old = db.artwork("old" + std::to_string(n));
            db.exec("UPDATE album SET artwork_id = ?, artwork_source = ? WHERE id = ?", old, c.album_source,
                    album_id);
        }
        auto edited = c.first_track ? first : second;
        // The hash changes along with the picture, as it would for a file whose content was
        // edited.
        edited.file_hash = "changed";
        edited.artwork = picture("new" + std::to_string(n));
        change(stored(c.first_track ? first_id : second_id), edited);
        const auto hash = db.text("SELECT w.hash FROM album al JOIN artwork w ON w.id = al.artwork_id WHERE al.id = ?",
                                  album_id);
        EXPECT_EQ(hash, c.replaced ? "new" + std::to_string(n) : "old" + std::to_string(n));
    }
}

// The stored credits and the file's text differ as strings but not in meaning, and a change to the
// title alone must not undo the split.
TEST_F(WriterTest, ChangedFileKeepsAUsersSplitAndItsAlbum) {
    auto r = record("song.flac");
    // Only semicolons split a credit on writing, so this is stored as one artist with the whole
    // text as its name.
    r.artist = "A, B & C";
    r.album = "Joint";
    const auto id = add(r);
    const auto album = db.integer("SELECT album_id FROM track WHERE id = ?", id);
    // The user split the artist: two credits, the album stays with the old row.
    const auto a = db.artist("A");
    const auto bc = db.artist("B & C");
    // Replaces the single credit by two and moves primary_artist to A, but leaves the album's
    // artist_id alone, so the track's primary artist and its album's artist no longer agree.
    db.exec("DELETE FROM track_artist WHERE track_id = ?", id);
    db.credit(id, a, 0);
    db.credit(id, bc, 1);
    db.exec("UPDATE track SET primary_artist = ? WHERE id = ?", a, id);

    auto edited = r;
    edited.file_hash = "changed";
    edited.title = "Retitled";
    // "A, B & C" cut at its comma gives "A" and "B & C", the stored names in the stored order, so
    // the credits count as a finer split and are kept.
    change(stored(id), edited);
    EXPECT_EQ(credits(id), "A@0,B & C@1");
    EXPECT_EQ(db.integer("SELECT primary_artist FROM track WHERE id = ?", id), a);
    EXPECT_EQ(db.integer("SELECT album_id FROM track WHERE id = ?", id), album);
    // A second album would mean that the title had been filed again under A, the new primary
    // artist.
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM album"), 1);
}

// Three kinds of column show up here: those filled only when NULL, such as codec; those that
// follow the file even when it has nothing, such as track_total; and those that are left alone,
// such as title and year.
TEST_F(WriterTest, UnchangedFileFillsGapsAndKeepsTheRest) {
    auto r = record("song.flac");
    r.artist = "Alice";
    r.album = "Album";
    r.year = 2001;
    r.bit_depth = 24;
    r.rating = 50;
    r.rg_track_gain_db = -3.0;
    r.track_total = 9;
    r.title_from_filename = false;
    r.artwork = picture("cover");
    const auto id = add(r);
    // Makes two gaps to fill, marks the track as unavailable and gives it a title that neither
    // record has, so a title taken from either would be noticed.
    db.exec("UPDATE track SET codec = NULL, musical_key = NULL, is_available = 0, title = 'Stored' WHERE id = ?", id);

    // Each value set below differs from the stored one, so "kept" and "overwritten" cannot look
    // alike: bit_depth 24 must survive a 16, while the gain must go from -3 to -7.
    auto again = r;
    again.title = "Other";
    again.year = 1999;
    again.bit_depth = 16;
    again.codec = "FLAC";
    again.musical_key = "C";
    again.rating = 200;
    again.artwork.reset();
    again.rg_track_gain_db = -7.0;
    again.track_total.reset();
    reread(stored(id, true), again);

    EXPECT_EQ(db.integer("SELECT bit_depth FROM track WHERE id = ?", id), 24);  // only NULLs are filled
    EXPECT_EQ(db.text("SELECT codec FROM track WHERE id = ?", id), "FLAC");
    EXPECT_EQ(db.text("SELECT musical_key FROM track WHERE id = ?", id), "C");
    EXPECT_EQ(db.integer("SELECT rating FROM track WHERE id = ?", id), 50);  // not a deep scan
    EXPECT_EQ(db.integer("SELECT is_available FROM track WHERE id = ?", id), 1);
    EXPECT_EQ(db.text("SELECT title FROM track WHERE id = ?", id), "Stored");
    EXPECT_EQ(db.integer("SELECT year FROM track WHERE id = ?", id), 2001);
    EXPECT_EQ(db.integer("SELECT CAST(rg_track_gain_db AS INTEGER) FROM track WHERE id = ?", id), -7);
    EXPECT_EQ(db.integer("SELECT track_total FROM track WHERE id = ?", id), std::nullopt);
    // No picture in the file: the track's link goes, the album's cover stays.
    EXPECT_EQ(db.integer("SELECT artwork_id FROM track WHERE id = ?", id), std::nullopt);
    EXPECT_EQ(db.text("SELECT w.hash FROM album al JOIN artwork w ON w.id = al.artwork_id"), "cover");

    // The same record once more, and only the deep flag lets its rating through: 50 becomes 200.
    reread(stored(id, true), again, /*deep=*/true);
    EXPECT_EQ(db.integer("SELECT rating FROM track WHERE id = ?", id), 200);
    again.rating = 100;
    // Deep again, but on a share, so the file's 100 does not replace the 200.
    reread(stored(id, true), again, /*deep=*/true, /*on_share=*/true);
    EXPECT_EQ(db.integer("SELECT rating FROM track WHERE id = ?", id), 200);
}

// To the writer, tags that could not be read look like tags that are not there: no gain, no
// totals, no genres. Only tags_unreadable tells them apart, and it must stop the blanking that an
// unchanged file without these tags would cause.
TEST_F(WriterTest, UnchangedFileWithUnreadableTagsBlanksNothing) {
    auto r = record("song.flac");
    r.rg_track_gain_db = -3.0;
    r.rg_album_peak = 0.9;
    r.track_total = 9;
    r.disc_total = 2;
    r.title_from_filename = false;
    r.genres = {"Rock"};
    const auto id = add(r);

    auto listed = record("song.flac");
    // The title had to come from the file name because the tags were not readable, which says
    // nothing about the stored title, so the stored 0 must stay.
    listed.title_from_filename = true;
    listed.tags_unreadable = true;
    reread(stored(id, true), listed);
    // The cast turns the stored -3.0 into an integer that can be compared exactly.
    EXPECT_EQ(db.integer("SELECT CAST(rg_track_gain_db AS INTEGER) FROM track WHERE id = ?", id), -3);
    EXPECT_EQ(db.integer("SELECT rg_album_peak IS NOT NULL FROM track WHERE id = ?", id), 1);
    EXPECT_EQ(db.integer("SELECT track_total FROM track WHERE id = ?", id), 9);
    EXPECT_EQ(db.integer("SELECT disc_total FROM track WHERE id = ?", id), 2);
    EXPECT_EQ(db.integer("SELECT title_from_filename FROM track WHERE id = ?", id), 0);
    EXPECT_EQ(genres(id), "Rock");
}

TEST_F(WriterTest, UnchangedFileRewritesGenresOnlyWhenTheyDiffer) {
    auto r = record("song.flac");
    r.genres = {"Rock", "Pop"};
    const auto id = add(r);
    const auto filled = db.insert("INSERT INTO genre (name, canonical_name) VALUES ('Filled', 'filled')");
    db.exec("INSERT INTO musicbrainz_filled_genre (track_id, genre_id) VALUES (?, ?)", id, filled);
    // Drops the counts from add and from the insert above, so the zeros below speak of the re-read
    // alone.
    forget_link_writes();

    auto same = r;
    // Genres are compared as the rows they lead to, so neither the case of the letters nor the
    // order makes a difference. With nothing to rewrite, the filled genre is left alone too.
    same.genres = {"pop", "ROCK"};  // same rows, other order and spelling
    reread(stored(id, true), same);
    EXPECT_EQ(link_writes("track_genre"), 0);
    EXPECT_EQ(link_writes("musicbrainz_filled_genre"), 0);

    // An empty list still removes the file's own genres, but it does not clear what enrichment
    // filled in.
    auto none = r;
    none.genres.clear();
    reread(stored(id, true), none);
    EXPECT_EQ(genres(id), "");
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM musicbrainz_filled_genre"), 1);

    auto other = r;
    // Real genres in the file replace the track's genres and also end the filled ones, so this
    // step has to come last.
    other.genres = {"Jazz"};
    reread(stored(id, true), other);
    EXPECT_EQ(genres(id), "Jazz");
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM musicbrainz_filled_genre"), 0);
}

// The two re-reads differ in both tags and picture: unset tags mean "not read" and keep the row,
// an empty set means "read, none there" and deletes it.
TEST_F(WriterTest, UnchangedFileTagsAndCoverBackfill) {
    auto r = record("song.flac");
    r.artist = "Alice";
    r.album = "Album";
    r.extra_tags = TrackTags{{"MOOD", "calm"}};
    const auto id = add(r);

    auto unread = r;
    unread.extra_tags.reset();
    // The album has no cover so far, so it takes this one together with its source, and the track
    // is linked to it as well.
    unread.artwork = picture("late", ArtworkSource::Folder);
    reread(stored(id, true), unread);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM track_tag WHERE track_id = ?", id), 1);
    EXPECT_EQ(db.text("SELECT w.hash FROM album al JOIN artwork w ON w.id = al.artwork_id"), "late");
    EXPECT_EQ(db.text("SELECT artwork_source FROM album"), "folder");
    EXPECT_EQ(db.text("SELECT w.hash FROM track t JOIN artwork w ON w.id = t.artwork_id WHERE t.id = ?", id), "late");

    auto empty = r;
    empty.extra_tags = TrackTags{};
    // By now the album has "late" as its cover, and a backfill fills only a gap, so the second
    // picture does not displace it.
    empty.artwork = picture("later");
    reread(stored(id, true), empty);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM track_tag WHERE track_id = ?", id), 0);
    EXPECT_EQ(db.text("SELECT w.hash FROM album al JOIN artwork w ON w.id = al.artwork_id"), "late");
}

// The cover backfill reads the track's album and its cover by column name: a
// value of another type in either fails the write, which leaves nothing behind.
TEST_F(WriterTest, UnchangedFileCoverBackfillFailsOnAMistypedAlbumOrCover) {
    struct Case {
        const char* column;
        const char* spoil;
    };
    // Text that is no number and a blob both keep their type in a SQLite integer column, so the
    // row really holds a value that cannot be read as an id.
    const Case cases[] = {
        {"artwork_id", "UPDATE album SET artwork_id = 'none'"},
        {"album_id", "UPDATE track SET album_id = X'01'"},
    };
    for (const auto& c : cases) {
        auto r = record(std::string(c.column) + ".flac");
        r.artist = "Alice";
        r.album = c.column;
        const auto id = add(r);
        // Taken before the damage, while album_id still reads as a number; the statement below
        // needs that id to find the album.
        const StoredTrack row = stored(id, true);
        {
            // The inner block hands the connection back to the pool before the write asks for one.
            // SQLite ignores a change of foreign_keys inside a transaction, so this runs outside
            // of one and switches the check on again before others use the connection.
            auto conn = db.pool().acquire();
            ASSERT_TRUE(conn);
            // Off for this one write: the mistyped ids name no row.
            ASSERT_TRUE((*conn)->exec(std::string("PRAGMA foreign_keys = OFF; ") + c.spoil +
                                   " WHERE id = " + std::to_string(c.column == std::string("album_id") ? id : *row.album_id) +
                                   "; PRAGMA foreign_keys = ON"));
        }
        auto late = r;
        late.artwork = picture(std::string("late-") + c.column, ArtworkSource::Folder);
        auto done = in_transaction(
            [&](db::SqliteConnection& conn) { return write_unchanged_file(conn, context(), row, late); });
        ASSERT_FALSE(done) << c.column;
        EXPECT_NE(done.error().message.find(c.column), std::string::npos) << done.error().message;
        // The picture is new to the database, so a row with its hash would be a leftover of the
        // failed write.
        EXPECT_EQ(db.integer("SELECT COUNT(*) FROM artwork WHERE hash = ?", std::string("late-") + c.column), 0);
    }
}

// Three re-reads take the conditions apart: the id without a deep scan, a deep scan without the
// id, then both. Only the last may move the album, so it has to come last.
TEST_F(WriterTest, DeepRescanWithAnAlbumArtistIdRefilesTheAlbum) {
    auto r = record("song.flac");
    r.artist = "Alice";
    r.album = "Album";
    r.album_artist = "The Band";
    const auto id = add(r);
    const auto misfiled = db.artist("Somebody Else");
    // Files the album under an artist that the record does not name; album_artist still reads "The
    // Band", so the refiling has a place to go back to.
    db.exec("UPDATE album SET artist_id = ?", misfiled);
    const std::string album_artist =
        "SELECT a.name FROM track t JOIN album al ON al.id = t.album_id JOIN artist a ON a.id = al.artist_id"
        " WHERE t.id = ?";

    auto tagged = r;
    tagged.album_artist_mbid = "5b11f4ce-a62d-471e-81fc-a69a8278c7da";
    reread(stored(id, true), tagged);  // not deep: the album stays where it is
    EXPECT_EQ(db.text(album_artist, id), "Somebody Else");
    reread(stored(id, true), r, /*deep=*/true);  // deep, but nothing asks for a re-check
    EXPECT_EQ(db.text(album_artist, id), "Somebody Else");
    reread(stored(id, true), tagged, /*deep=*/true);
    EXPECT_EQ(db.text(album_artist, id), "The Band");
}

// The reading threads derive the credit's keys and pinyin and the titles' pinyin
// and album key so the writer need not; what they hand over must give the very
// rows the writer makes from the bare record. Each case is written into two
// databases, bare and derived, and every row of the tables those texts reach
// must come out the same.
struct DerivedCase {
    // Printed when a case fails; it takes no part in the record.
    const char* what;
    const char* title;
    std::optional<std::string> artist;
    // Matched to the credit's names by position. One case has fewer ids than names, so the names
    // left over must come out alike in both databases too.
    std::vector<std::string> mbids;
    // An empty optional and a text of blanks are different inputs, and the cases hold both, here
    // and for the album artist.
    std::optional<std::string> album;
    std::optional<std::string> album_artist;
};

// A plain struct and not a gtest fixture, so that one test can own two of them, each with its own
// database and name cache.
struct OneLibrary : WriterLibrary {
    // Returns nothing because the ASSERT macros need a void function; a failed write leaves the
    // transaction uncommitted.
    void write(const scanner::extract::ExtractedTrack& r) {
        auto tx = db::Transaction::begin(db.pool());
        ASSERT_TRUE(tx);
        auto id = write_new_file(**tx, context(), r);
        ASSERT_TRUE(id) << id.error().message;
        ASSERT_TRUE(tx->commit());
    }

    // The ids are part of the text, so both databases must create their artists and albums in the
    // same order, not just with the same contents. quote() keeps a NULL column from swallowing the
    // whole row.
    std::string rows() {
        std::string out;
        for (const char* sql :
             {"SELECT group_concat(quote(id) || quote(title) || quote(pinyin) || quote(album_id) ||"
              " quote(primary_artist), '|') FROM track",
              "SELECT group_concat(quote(id) || quote(title) || quote(canonical_title) || quote(pinyin) ||"
              " quote(artist_id) || quote(album_artist), '|') FROM album",
              "SELECT group_concat(quote(id) || quote(name) || quote(canonical_name) || quote(pinyin) || quote(mbid),"
              " '|') FROM artist",
              "SELECT group_concat(quote(track_id) || quote(artist_id) || quote(position), '|') FROM track_artist"})
            out += db.text(sql).value_or("") + "\n";
        return out;
    }
};

// The rows pile up from case to case and are compared in full each time, so names that come back,
// such as Alice's neighbour 周杰伦 or the album title "Summer", also test how a derived key finds an
// existing row.
TEST(DerivedTitlesTest, TextsTheReaderDerivedGiveTheRowsTheWriterMakes) {
    const DerivedCase cases[] = {
        {"Han title, album and credit", "月亮代表我的心", "邓丽君; 周杰伦", {}, "  淡淡幽情 ", std::nullopt},
        {"credit with one id per name", "Ünïcödé Sóng", "Björk; Sigur Rós", {"id-b", "id-s"}, "Ágætis byrjun",
         std::nullopt},
        {"credit with fewer ids than names", "Song", "Alice; Bob", {"id-a"}, "Summer", "周杰伦"},
        {"blank album and blank credit part", "北京", "Alice;  ; 北京", {}, "   ", std::nullopt},
        {"no album, no credit", "東京 Tokyo", std::nullopt, {}, std::nullopt, std::nullopt},
        {"album under its own artist", "Song Two", "Carol", {}, "Summer", "Various Artists"},
        {"album artist with blanks and capitals", "Help", "John", {}, "Help!", "  The BEATLES  "},
        {"blank album artist", "Song Three", "Dave", {}, "Winter", "   "},
    };
    OneLibrary bare;
    OneLibrary derived;
    int n = 0;
    for (const auto& c : cases) {
        scanner::extract::ExtractedTrack r;
        r.file_path = "/music/" + std::to_string(++n) + ".flac";
        r.file_hash = "hash-" + std::to_string(n);
        r.file_size = 4096;
        r.file_modified = 1'600'000'000'000;
        r.duration_ms = 180'000;
        r.title = c.title;
        r.artist = c.artist;
        r.artist_mbids = c.mbids;
        r.album = c.album;
        r.album_artist = c.album_artist;
        // Has to come before derive_for_writer, which adds the derived texts to the same record;
        // written afterwards, it would no longer be bare.
        bare.write(r);
        scanner::extract::derive_for_writer(r);
        // If nothing had been derived, both databases would get the same bare record and agree
        // without testing anything.
        EXPECT_TRUE(r.derived.has_value()) << c.what;
        derived.write(r);
        EXPECT_EQ(derived.rows(), bare.rows()) << c.what;
    }
    // The Han texts did reach the rows, so the comparison compared something.
    EXPECT_NE(bare.rows().find("yueliang"), std::string::npos) << bare.rows();
}

}  // namespace
}  // namespace larkspin::scan
