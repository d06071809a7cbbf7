// Recording album decisions on a real profile database: what an applied
// decision fills (only empty values), what a review decision leaves alone, the
// artist proposals, refills after a scan, and the exact undo.
#include <gtest/gtest.h>

#include "core/enrichment/album_store.hpp"
#include "core/enrichment/cover_store.hpp"
#include "core/enrichment/match_store.hpp"
#include "support/enrichment_store.hpp"

namespace larkspin::enrichment {
namespace {

using fixture::kAlbum;

// Runs each decision through engine::store_album_match on the fixture's database. A failure is
// recorded and yields an empty summary, so the calling test goes on without reading a failed
// result.
class AlbumStoreTest : public fixture::StoreTest {
protected:
    AlbumFillSummary store(DecisionStatus status, const ReleaseCandidate& c = candidate(), FillPolicy fills = {},
                           std::int64_t now = 5000) {
        auto got = on_db([&](db::SqliteConnection& conn) {
            return engine::store_album_match(conn, kAlbum, status, 0.93, c, fills, now);
        });
        EXPECT_TRUE(got) << (got ? "" : got.error().message);
        return got ? *got : AlbumFillSummary{};
    }
};

TEST_F(AlbumStoreTest, AReviewDecisionWritesOnlyItsRow) {
    EXPECT_EQ(store(DecisionStatus::Review), AlbumFillSummary{});
    // In SQL, joining with a NULL gives NULL, so this text also proves that none of the columns is
    // NULL. The genres are kept on the row even though nothing was filled; apply_album_fills reads
    // them from there.
    EXPECT_EQ(scalar("SELECT status || ' ' || filled_year || filled_release_date || filled_cover || ' ' || genres"
                     " FROM musicbrainz_album"),
              "review 000 [\"Jazz\",\"Soul\"]");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM musicbrainz_track"), "0");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM track_credit"), "0");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM musicbrainz_artist"), "0");
    EXPECT_EQ(scalar("SELECT year FROM album"), "NULL");
}

TEST_F(AlbumStoreTest, AnAppliedDecisionFillsOnlyEmptyValues) {
    const auto summary = store(DecisionStatus::Applied);
    // Year and genres are decided separately for each track: track 12 keeps its year but takes the
    // genres, and track 11 does the reverse.
    EXPECT_EQ(summary.tracks_year_filled, 2u);  // track 12 keeps its own year
    EXPECT_EQ(summary.tracks_genre_filled, 2u);  // track 11 has a file genre
    EXPECT_TRUE(summary.album_year_filled);
    EXPECT_TRUE(summary.release_date_filled);
    EXPECT_TRUE(summary.needs_cover);
    EXPECT_EQ(scalar("SELECT year || ' ' || release_date FROM album"), "1969 1969-05-01");
    // group_concat promises no order of its own, so the rows are sorted in a subquery first.
    EXPECT_EQ(scalar("SELECT group_concat(id || ':' || year, ' ') FROM (SELECT * FROM track ORDER BY id)"),
              "10:1969 11:1969 12:1999");
    // The flag records which years came from the decision, so that an undo can clear 1969 on
    // tracks 10 and 11 and leave 1999 on track 12.
    EXPECT_EQ(scalar("SELECT group_concat(track_id || ':' || filled_year, ' ') FROM"
                     " (SELECT * FROM musicbrainz_track ORDER BY track_id)"),
              "10:1 11:1 12:0");
    EXPECT_EQ(scalar("SELECT group_concat(t.track_id || g.name, ' ') FROM (SELECT * FROM track_genre"
                     " ORDER BY track_id, genre_id) t JOIN genre g ON g.id = t.genre_id"),
              "10Jazz 10Soul 11Rock 12Jazz 12Soul");
    // Two genres on each of tracks 10 and 12. Track 11's own Rock is not recorded as filled, so an
    // undo has no claim on it.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM musicbrainz_filled_genre"), "4");
    // The repeated credit is ignored but keeps its number.
    EXPECT_EQ(scalar("SELECT group_concat(position || role || detail, ' ') FROM (SELECT * FROM track_credit"
                     " ORDER BY position)"),
              "0composer 2instrumentguitar, bass");
    // "Foo Fighters" is not Foo; Various Artists never gets a proposal.
    EXPECT_EQ(scalar("SELECT group_concat(artist_id || status || album_evidence || artist_mbid, ' ')"
                     " FROM musicbrainz_artist"),
              "1review1" + std::string(fixture::kFooMbid));
    EXPECT_EQ(scalar("SELECT disambiguation FROM musicbrainz_artist"), "NULL");  // an empty one is none
}

TEST_F(AlbumStoreTest, SwitchesKeepTheirFillsOut) {
    FillPolicy none{false, false, false, false};
    EXPECT_EQ(store(DecisionStatus::Applied, candidate(), none), AlbumFillSummary{});
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM musicbrainz_track"), "3");  // pairings are always written
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM track_credit"), "0");
    EXPECT_EQ(scalar("SELECT year FROM album"), "NULL");
    auto no_genres = candidate();
    no_genres.summary.genres.clear();
    FillPolicy genres_only{true, false, false, false};
    EXPECT_EQ(store(DecisionStatus::Applied, no_genres, genres_only).tracks_genre_filled, 0u);
    // The one row is the Rock that track 11 already had.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM genre"), "1");  // no genre row made
}

TEST_F(AlbumStoreTest, ReplacingAnAppliedDecisionUndoesItsFillsFirst) {
    store(DecisionStatus::Applied);
    // The album's year was filled with 1969, so the undo has to notice that the value differs from
    // what was filled and keep 2001.
    put("UPDATE album SET year = 2001");  // the user's edit stays
    auto other = candidate();
    other.summary.original_year = 1970;
    other.summary.original_date = "1970";
    // Only track 10 is still paired. Its 1969 is undone and filled again with 1970, while track 11
    // loses its year and gets none back.
    other.tracks.resize(1);
    store(DecisionStatus::Applied, other, {}, 6000);
    EXPECT_EQ(scalar("SELECT year || ' ' || release_date FROM album"), "2001 1970");
    EXPECT_EQ(scalar("SELECT group_concat(id || ':' || ifnull(year, '-'), ' ') FROM (SELECT * FROM track ORDER BY id)"),
              "10:1970 11:- 12:1999");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM musicbrainz_track"), "1");
    store(DecisionStatus::Review, other, {}, 7000);
    // scalar returns text, so + joins the three counts into one string instead of adding them.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM musicbrainz_track") + scalar("SELECT COUNT(*) FROM track_credit") +
                  scalar("SELECT COUNT(*) FROM musicbrainz_filled_genre"),
              "000");
    EXPECT_EQ(scalar("SELECT year || ' ' || ifnull(release_date, '-') FROM album"), "2001 -");
}

TEST_F(AlbumStoreTest, UndoAndForgetRestoreTheDatabaseExceptAYearEditedMeanwhile) {
    // The whole database as text, taken before any decision, is what both the undo and the forget
    // are measured against.
    const std::string before = dump();
    ASSERT_FALSE(before.empty()) << "sqlite3 must be installed";
    store(DecisionStatus::Applied);
    put("UPDATE track SET year = 2005 WHERE id = 11");
    // A year edited by hand gives up its mark as filled, so the undo below leaves 2005 alone.
    ASSERT_TRUE(on_db([](db::SqliteConnection& conn) {
        return enrichment_store::clear_filled_track_fields(conn, 11, false, true);
    }));
    ASSERT_TRUE(on_db([](db::SqliteConnection& conn) { return enrichment_store::undo_album_match(conn, kAlbum, 8000); }));
    // An undo keeps the decision's row as rejected, with its release id, and only resets the fill
    // flags.
    EXPECT_EQ(scalar("SELECT status || filled_year || filled_release_date || filled_cover || release_mbid"
                     " FROM musicbrainz_album"),
              "rejected000cccccccc-0000-4000-8000-000000000003");
    EXPECT_EQ(scalar("SELECT year FROM track WHERE id = 11"), "2005");
    // Takes back the test's own edit so that the dumps can be compared. The earlier dump is
    // stripped only of genres, so the comparison also expects it to hold no album decisions or
    // artist proposals.
    put("UPDATE track SET year = NULL WHERE id = 11");
    // Artist proposals are the user's to settle, and genre rows stay for any
    // track to use; everything the album's decision filled is gone.
    EXPECT_EQ(fixture::without_rows(dump(), {"musicbrainz_album", "musicbrainz_artist", "genre"}),
              fixture::without_rows(before, {"genre"}));

    store(DecisionStatus::Applied, candidate(), {}, 9000);
    // Unlike an undo, forgetting deletes the decision's row, so the comparison below no longer
    // leaves out musicbrainz_album. It also shows that a rejected decision can be applied again
    // first.
    ASSERT_TRUE(on_db([](db::SqliteConnection& conn) { return enrichment_store::forget_album_match(conn, kAlbum, 9500); }));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM musicbrainz_album"), "0");
    EXPECT_EQ(fixture::without_rows(dump(), {"musicbrainz_artist", "genre"}), fixture::without_rows(before, {"genre"}));
}

TEST_F(AlbumStoreTest, RefillAfterAScanEmptiedValues) {
    store(DecisionStatus::Applied);
    bool refilled = true;
    // Right after the decision nothing is empty, so the refill reports false, which is a success
    // and not an error.
    auto none = on_db([](db::SqliteConnection& conn) { return enrichment_store::refill_album(conn, kAlbum, {}); });
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    // A rescan of track 10 rewrote its year and genres from the file (none).
    put("UPDATE track SET year = NULL WHERE id = 10");
    put("DELETE FROM track_genre WHERE track_id = 10");
    // No release candidate is passed, so 1969 and both genres have to come from what the stored
    // decision kept in the database.
    auto again = on_db([](db::SqliteConnection& conn) { return enrichment_store::refill_album(conn, kAlbum, {}); });
    ASSERT_TRUE(again);
    refilled = *again;
    EXPECT_TRUE(refilled);
    EXPECT_EQ(scalar("SELECT year FROM track WHERE id = 10"), "1969");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM track_genre WHERE track_id = 10"), "2");
}

TEST_F(AlbumStoreTest, StoredGenreTextsThatAreNoListFillNothing) {
    // All fills are switched off, so the decision is stored while tracks 10 and 12 still lack
    // genres. Otherwise a count of zero below would prove nothing.
    store(DecisionStatus::Applied, candidate(), {false, false, false, false});
    // An empty list, text that is not JSON and JSON that is not a list all count as having no
    // genres. The call still succeeds, whereas the next test expects an error for a value of the
    // wrong storage type.
    for (const char* text : {"[]", "not json", "{\"a\":1}"}) {
        put("UPDATE musicbrainz_album SET genres = ?", std::string(text));
        auto filled = on_db([](db::SqliteConnection& conn) {
            return enrichment_store::apply_album_fills(conn, kAlbum, {true, false, false, false});
        });
        ASSERT_TRUE(filled);
        EXPECT_EQ(filled->tracks_genre_filled, 0u) << text;
    }
    EXPECT_EQ(enrichment_store::parse_genre_list(std::nullopt), std::nullopt);
    EXPECT_EQ(enrichment_store::parse_genre_list(std::string("[\"A\",\"B\"]")),
              (std::vector<std::string>{"A", "B"}));
}

TEST_F(AlbumStoreTest, AStoredValueOfAnotherTypeFailsTheFillsTheUndoAndTheArtists) {
    store(DecisionStatus::Applied);
    // The three operations return different types, so each is reduced to whether it ran without an
    // error; true does not mean that anything was filled or undone. Capturing nothing lets the
    // lambdas convert to the plain function pointer Read.
    const auto fills = [](db::SqliteConnection& conn) -> tl::expected<bool, DatabaseError> {
        auto r = enrichment_store::apply_album_fills(conn, kAlbum, {});
        if (!r) return tl::unexpected(r.error());
        return true;
    };
    const auto undo = [](db::SqliteConnection& conn) -> tl::expected<bool, DatabaseError> {
        auto r = enrichment_store::undo_album_match(conn, kAlbum, 8000);
        if (!r) return tl::unexpected(r.error());
        return true;
    };
    const auto artists = [](db::SqliteConnection& conn) -> tl::expected<bool, DatabaseError> {
        auto r = enrichment_store::album_artists(conn, kAlbum);
        if (!r) return tl::unexpected(r.error());
        return true;
    };
    using Read = tl::expected<bool, DatabaseError> (*)(db::SqliteConnection&);
    struct Case {
        const char* mistype;
        const char* restore;
        Read read;
    };
    // SQLite lets a value's type differ from its column's: text that is no number stays text in an
    // integer column, and CAST to BLOB keeps the bytes but changes the type. Each row pairs such a
    // change with the statement that reverts it.
    const Case cases[] = {
        {"UPDATE musicbrainz_album SET original_year = 'late sixties'",
         "UPDATE musicbrainz_album SET original_year = 1969", fills},
        {"UPDATE musicbrainz_album SET original_date = X'31393639'",
         "UPDATE musicbrainz_album SET original_date = '1969-05-01'",
         fills},
        {"UPDATE musicbrainz_album SET genres = CAST(genres AS BLOB)",
         "UPDATE musicbrainz_album SET genres = CAST(genres AS TEXT)", fills},
        {"UPDATE musicbrainz_album SET filled_year = 'yes'", "UPDATE musicbrainz_album SET filled_year = 1", undo},
        {"UPDATE musicbrainz_album SET original_year = 'late sixties'",
         "UPDATE musicbrainz_album SET original_year = 1969", undo},
        {"UPDATE artist SET name = CAST(name AS BLOB) WHERE id = 1", "UPDATE artist SET name = 'Foo' WHERE id = 1",
         artists},
    };
    // The read must succeed before the change, so that the failure after it can only come from the
    // mistyped value. These reads do real work: a successful undo rejects the decision and removes
    // its fills, so the fill cases run before the undo cases. In the second undo case the decision
    // has already been undone when the year is mistyped, and the undo must still fail.
    for (const auto& c : cases) {
        EXPECT_TRUE(on_db(c.read)) << c.mistype;
        put(c.mistype);
        EXPECT_FALSE(on_db(c.read)) << c.mistype;
        put(c.restore);
    }
}

TEST_F(AlbumStoreTest, ArchiveCoversLinkOnlyWhereNoneIsAndUndoTakesThemBack) {
    store(DecisionStatus::Applied);
    // Each call passes the same 64-character name, which is why two albums end up sharing one
    // artwork row. The result tells whether the cover was linked, not just whether the call
    // succeeded.
    const auto attach = [&](std::int64_t album) {
        auto got = on_db([&](db::SqliteConnection& conn) {
            return engine::attach_archive_cover(conn, album, std::string(64, 'a'), "jpg");
        });
        EXPECT_TRUE(got);
        return got && *got;
    };
    EXPECT_TRUE(attach(kAlbum));
    EXPECT_EQ(scalar("SELECT artwork_source FROM album"), "coverartarchive");
    EXPECT_EQ(scalar("SELECT filled_cover FROM musicbrainz_album"), "1");
    EXPECT_FALSE(attach(kAlbum));  // it has one now
    put("INSERT INTO album (id, title, canonical_title) VALUES (2, 'Other', 'other')");
    // Album 2 has no decision at this point, so linking a cover does not depend on one.
    EXPECT_TRUE(attach(2));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM artwork"), "1");  // the same image, one row
    ASSERT_TRUE(on_db([](db::SqliteConnection& conn) { return enrichment_store::undo_album_match(conn, kAlbum, 1); }));
    EXPECT_EQ(scalar("SELECT ifnull(artwork_id, 'none') FROM album WHERE id = 1"), "none");
    // A cover the user set after the fill stays through the undo.
    store(DecisionStatus::Applied);
    EXPECT_TRUE(attach(kAlbum));
    // Only the source changes and the image stays the same, so the undo cannot go by the artwork
    // id: a filled cover is taken back only while its source is still the archive.
    put("UPDATE album SET artwork_source = 'manual' WHERE id = 1");
    ASSERT_TRUE(on_db([](db::SqliteConnection& conn) { return enrichment_store::undo_album_match(conn, kAlbum, 2); }));
    EXPECT_NE(scalar("SELECT ifnull(artwork_id, 'none') FROM album WHERE id = 1"), "none");
    // An archive with no image for the release: only that decision stops claiming one.
    put("INSERT INTO musicbrainz_album (album_id, status, matched_at, has_front_cover)"
        " VALUES (2, 'applied', 1, 1)");
    // Album 2 carries the same flag, so a statement not limited to the given album would show up
    // as 2:0.
    ASSERT_TRUE(
        on_db([](db::SqliteConnection& conn) { return enrichment_store::clear_front_cover_flag(conn, kAlbum); }));
    EXPECT_EQ(scalar("SELECT group_concat(album_id || ':' || has_front_cover) FROM musicbrainz_album"), "1:0,2:1");
}

}  // namespace
}  // namespace larkspin::enrichment
