// What the background pass picks from a real profile database: albums and
// artists without a decision or with a no-match decision past the cut-off,
// never the artist named exactly "Various Artists", only artists credited as
// main artist or album artist on an available track, and 21 albums in two pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/enrichment/pass_selection.hpp"
#include "support/enrichment_app.hpp"

namespace larkspin::enrichment::test {
namespace {

// Builds small libraries row by row and asks the selection queries which albums and artists are
// due, how pages continue, and whether a mistyped column is reported. The helpers insert tracks
// and artists under fixed ids, and on_profile lends the queries a connection to the same database.
// The clock is this constant, so ages are exact: 31 days before it is 7,321,600,000, still a
// positive time. Foreign ids are plain numbers repeated across the inserts, so a test must keep
// its track, album and artist ids in step.
constexpr std::int64_t kNow = 10'000'000'000;
// Milliseconds in a day, 24 * 60 * 60 * 1000. The 64-bit type matters: 29 * kDay is 2,505,600,000,
// already past a 32-bit int.
constexpr std::int64_t kDay = 86'400'000;

class PassSelectionTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so this one has to
        // stop by itself.
        if (HasFatalFailure()) return;
        put("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'L', 1, 1)");
    }
    // The path is derived from the id, "/m/1.flac" for 1, and a later test restores exactly that
    // text. Track and disc numbers are not set here.
    void track(int id, std::optional<int> album, bool available = true) {
        put("INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, album_id,"
            " duration_ms, added_at, is_available, pinyin) VALUES (?, 1, ?, 'h', 1, 1, 'T', ?, 1000, 1, ?, '')",
            id, "/m/" + std::to_string(id) + ".flac", album, available ? 1 : 0);
    }
    void artist(int id, const std::string& name) {
        put("INSERT INTO artist (id, name, canonical_name, pinyin) VALUES (?, ?, ?, '')", id, name,
            name + std::to_string(id));
    }
    // Runs fn on a pooled connection and returns the value inside its tl::expected. The checks are
    // EXPECT because the ASSERT macros need a function returning void; the callbacks below follow
    // the same rule.
    template <class Fn>
    auto on_profile(Fn&& fn) {
        auto pool = state->profile_pool();
        EXPECT_TRUE(pool);
        auto value = (*pool)->with_connection(fn);
        EXPECT_TRUE(value);
        return *value;
    }
};

TEST_F(PassSelectionTest, NoMatchesAreRetriedAfterThirtyDaysAndNamesCompareExactly) {
    const std::int64_t cutoff = kNow - engine::kNoMatchRetryMs;
    for (int album = 1; album <= 5; ++album) {
        put("INSERT INTO album (id, title, canonical_title, pinyin) VALUES (?, 'A', ?, '')", album,
            "a" + std::to_string(album));
        // Track and album share an id, so the track_artist rows below can be read as album numbers
        // too.
        track(album, album, album != 5);
    }
    // 1 undecided, 2 no match 29 days ago, 3 no match 31 days ago, 4 review, 5 no available track.
    put("INSERT INTO musicbrainz_album (album_id, status, matched_at) VALUES (2, 'no_match', ?)", kNow - 29 * kDay);
    put("INSERT INTO musicbrainz_album (album_id, status, matched_at) VALUES (3, 'no_match', ?)", kNow - 31 * kDay);
    // A matched_at of 1 is far older than the cut-off, yet album 4 must stay out: age counts for
    // no-match decisions, not for a review.
    put("INSERT INTO musicbrainz_album (album_id, status, matched_at) VALUES (4, 'review', 1)");

    artist(1, "Various Artists");
    artist(2, "various artists");
    artist(3, "Featured Only");
    artist(4, "Album Artist");
    artist(5, "Main On A Missing Track");
    artist(6, "Old No Match");
    // Artist 6 is main on track 2, whose album is not due, so an artist's turn does not depend on
    // the album's decision.
    put("INSERT INTO track_artist (track_id, artist_id, role) VALUES (1, 1, 'main'), (1, 2, 'main'),"
        " (1, 3, 'feature'), (5, 5, 'main'), (2, 6, 'main')");
    // Artist 4 has no track_artist row; this link to album 3, whose track is available, is what
    // qualifies it.
    put("UPDATE album SET artist_id = 4 WHERE id = 3");
    put("INSERT INTO musicbrainz_artist (artist_id, status, matched_at) VALUES (6, 'no_match', ?)", kNow - 31 * kDay);

    on_profile([&](db::SqliteConnection& conn) -> tl::expected<int, DatabaseError> {
        EXPECT_EQ(engine::count_pending_albums(conn, cutoff), 2);
        EXPECT_EQ(engine::pending_album_page(conn, cutoff, 0), (std::vector<std::int64_t>{1, 3}));
        // The three are 2 (differs from the excluded name in case), 4 and 6; 1 is excluded by
        // name, 3 is only featured, and 5 has only the missing track.
        EXPECT_EQ(engine::count_pending_artists(conn, cutoff), 3);
        auto artists = engine::pending_artist_page(conn, cutoff, 0);
        EXPECT_TRUE(artists);
        std::vector<std::string> names;
        for (const auto& a : *artists) names.push_back(a.name);
        EXPECT_EQ(names, (std::vector<std::string>{"various artists", "Album Artist", "Old No Match"}));
        return 0;
    });
}

TEST_F(PassSelectionTest, PagesHoldTwentyIdsAboveTheCursor) {
    for (int album = 1; album <= 21; ++album) {
        put("INSERT INTO album (id, title, canonical_title, pinyin) VALUES (?, 'A', ?, '')", album,
            "a" + std::to_string(album));
        track(album, album);
    }
    // No album has a decision, so the cut-off of 0 plays no part. The cursor is the last id
    // already seen: 0 gives 1 to 20, 20 gives 21, and 21 gives an empty page, not an error.
    on_profile([&](db::SqliteConnection& conn) -> tl::expected<int, DatabaseError> {
        const auto first = engine::pending_album_page(conn, 0, 0);
        EXPECT_TRUE(first);
        EXPECT_EQ(first->size(), 20u);
        EXPECT_EQ(first->back(), 20);
        EXPECT_EQ(engine::pending_album_page(conn, 0, 20), (std::vector<std::int64_t>{21}));
        EXPECT_TRUE(engine::pending_album_page(conn, 0, 21)->empty());
        return 0;
    });
}

TEST_F(PassSelectionTest, AValueOfAnotherTypeFailsTheReadOfItsRow) {
    artist(2, "Eve");
    put("INSERT INTO album (id, title, canonical_title, artist_id, album_artist, pinyin)"
        " VALUES (1, 'A', 'a', 2, 'Eve', '')");
    track(1, 1);
    put("UPDATE track SET track_number = 1, disc_number = 1 WHERE id = 1");
    put("INSERT INTO track_artist (track_id, artist_id, role) VALUES (1, 2, 'main')");
    // The readers need rows to fail on, since an empty result also counts as a successful read.
    // This row, applied and with a front cover, supplies the one for cover_candidates.
    put("INSERT INTO musicbrainz_album (album_id, status, release_mbid, release_group_mbid, has_front_cover,"
        " matched_at) VALUES (1, 'applied', 'r-1', 'g-1', 1, 1)");
    enum class Reader { Artists, Album, Covers };
    const auto reads = [&](Reader reader) {
        // The reader's outcome is returned as a plain bool inside a successful result, so an
        // expected read failure does not trip the check in on_profile.
        return on_profile([&](db::SqliteConnection& conn) -> tl::expected<bool, DatabaseError> {
            switch (reader) {
                case Reader::Artists: return engine::pending_artist_page(conn, 0, 0).has_value();
                case Reader::Album: return engine::load_pending_album(conn, 1).has_value();
                case Reader::Covers: return engine::cover_candidates(conn).has_value();
            }
            return false;
        });
    };
    struct Case {
        const char* mistype;
        const char* restore;
        Reader reader;
    };
    // SQLite keeps a blob as a blob in a text column, and text that is no number as text in an
    // integer column, so these updates succeed and the error appears on reading.
    const Case cases[] = {
        {"UPDATE artist SET name = CAST(name AS BLOB) WHERE id = 2", "UPDATE artist SET name = 'Eve' WHERE id = 2",
         Reader::Artists},
        {"UPDATE album SET title = CAST(title AS BLOB)", "UPDATE album SET title = 'A'", Reader::Album},
        {"UPDATE album SET album_artist = X'457665'", "UPDATE album SET album_artist = 'Eve'", Reader::Album},
        {"UPDATE track SET title = CAST(title AS BLOB)", "UPDATE track SET title = 'T'", Reader::Album},
        {"UPDATE track SET track_number = 'first'", "UPDATE track SET track_number = 1", Reader::Album},
        {"UPDATE track SET duration_ms = 'long'", "UPDATE track SET duration_ms = 1000", Reader::Album},
        {"UPDATE track SET file_path = CAST(file_path AS BLOB)", "UPDATE track SET file_path = '/m/1.flac'",
         Reader::Album},
        {"UPDATE musicbrainz_album SET release_mbid = CAST(release_mbid AS BLOB)",
         "UPDATE musicbrainz_album SET release_mbid = 'r-1'", Reader::Covers},
        {"UPDATE musicbrainz_album SET release_group_mbid = X'67'", "UPDATE musicbrainz_album SET release_group_mbid = 'g-1'",
         Reader::Covers},
    };
    for (const auto& c : cases) {
        // Reading before the damage shows that the failure below comes from this one column, and
        // that earlier restores left this reader's rows readable.
        EXPECT_TRUE(reads(c.reader)) << c.mistype;
        put(c.mistype);
        EXPECT_FALSE(reads(c.reader)) << c.mistype;
        // EXPECT does not leave the loop, so the value is put back even after a failed check and
        // the next case starts from good rows.
        put(c.restore);
    }
}

}  // namespace
}  // namespace larkspin::enrichment::test
