/*
 * Checks how playlist placeholders, which stand for songs the library did not have, turn into real
 * entries once a matching track is available, and how candidate tracks and ISRC codes are prepared
 * for matching. The fixture inserts placeholders, tracks and entries, runs the fill with a simple
 * matcher and reads the playlist back as one ordered list of labels. Calls to fill_after_scan
 * expose the result or error, whereas fill_placeholders_after_scan reports through a callback that
 * receives the ids of changed playlists. Some tests pass matchers that fail or throw, to show that
 * the playlist stays as it was.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/repository/placeholders.hpp"
#include "profile_fixture.hpp"

namespace larkspin {
namespace {

using playlist_placeholder::LibraryCandidate;
using playlist_placeholder::PlaceholderMatch;
using playlist_placeholder::PlaceholderRow;

// Stands in for the import's library index: a placeholder matches the candidate
// whose title equals its own, when it names an artist the candidate has.
tl::expected<std::vector<PlaceholderMatch>, std::string> by_title_and_artist(const std::vector<PlaceholderRow>& rows,
                                                                             std::vector<LibraryCandidate> candidates) {
    std::vector<PlaceholderMatch> out;
    // Each row yields at most one match, but two rows may name the same track; dealing with that
    // is left to the fill.
    for (const auto& row : rows) {
        if (!row.artist) continue;
        for (const auto& c : candidates) {
            if (c.title != row.title) continue;
            if (std::find(c.artists.begin(), c.artists.end(), *row.artist) == c.artists.end()) continue;
            out.push_back({row.id, c.id, row.playlist_id});
            break;
        }
    }
    return out;
}

class Placeholders : public ::testing::Test {
protected:
    test::ProfileDb db;
    std::int64_t lib = db.library("L");
    std::int64_t artist = db.artist("Band");

    // The position names a gap: a placeholder at position 1 is read just before the entry at
    // position 1. The ordinal orders placeholders within one gap. The default artist is the one
    // track() credits, so the title alone decides a match unless a test passes no artist.
    std::int64_t placeholder(std::int64_t playlist, std::int64_t position, std::int64_t ordinal, std::string_view title,
                             std::optional<std::string_view> artist_name = "Band") {
        return db.insert(
            "INSERT INTO playlist_placeholder (playlist_id, position, ordinal, title, artist, source, added_at)"
            " VALUES (?, ?, ?, ?, ?, 'm3u', 0)",
            playlist, position, ordinal, title, artist_name);
    }
    std::int64_t track(std::string_view title, bool available = true) {
        return db.track({.library_id = lib, .title = std::string(title), .primary_artist = artist, .available = available});
    }
    // The playlist as read: entries and placeholders by (position, ordinal), an
    // entry after the placeholders of its gap.
    std::vector<std::string> reading(std::int64_t playlist) {
        // Labels start with P: for a placeholder and T: for a track. The kind column, 0 for
        // placeholders and 1 for entries, settles the order at equal positions.
        std::vector<std::string> out;
        auto conn = db.pool().acquire();
        auto stmt = (*conn)->prepare(
            "SELECT label FROM (SELECT position, 0 AS kind, ordinal, 'P:' || title AS label FROM playlist_placeholder"
            " WHERE playlist_id = ?1 UNION ALL SELECT pt.position, 1, 0, 'T:' || t.title FROM playlist_track pt"
            " JOIN track t ON t.id = pt.track_id WHERE pt.playlist_id = ?1) ORDER BY position, kind, ordinal");
        (void)stmt->bind(1, playlist);
        while (*stmt->step()) out.push_back(*stmt->column_text(0));
        return out;
    }
    // Returns the playlist ids in the order the callback received them, so a test can check both
    // which playlists were reported and how often.
    std::vector<std::int64_t> fill(std::int64_t now = 777) {
        std::vector<std::int64_t> events;
        playlist_import::fill_placeholders_after_scan(db.pool(), now, by_title_and_artist,
                                                      [&](std::int64_t id) { events.push_back(id); });
        return events;
    }
};

TEST_F(Placeholders, AMatchTakesThePlaceholdersPlaceInItsGap) {
    struct Case {
        std::string matching;
        std::vector<std::string> expected;
    };
    // Both cases start as T0, A, B, T1, C with A and B sharing one gap. When B matches, A stays in
    // front of the new entry. When A matches, B must follow it, and since placeholders are read
    // before the entry at their position, B has to end up at a higher position than the new entry.
    for (const Case& c : {Case{"B", {"T:T0", "P:A", "T:B", "T:T1", "P:C"}}, Case{"A", {"T:T0", "T:A", "P:B", "T:T1", "P:C"}}}) {
        SCOPED_TRACE(c.matching);
        const auto pl = db.playlist("P" + c.matching);
        db.entry(pl, track("T0 " + c.matching), 0);
        db.entry(pl, track("T1 " + c.matching), 1);
        placeholder(pl, 1, 0, c.matching == "A" ? "A" : "A-" + c.matching);
        placeholder(pl, 1, 1, c.matching == "B" ? "B" : "B-" + c.matching);
        placeholder(pl, 2, 0, "C-" + c.matching);
        const auto before = reading(pl);
        ASSERT_EQ(before.size(), 5u);
        // Tracks that were added per case carry the case suffix; the one to match does not.
        track(c.matching);
        EXPECT_EQ(fill(), std::vector<std::int64_t>{pl});
        auto after = reading(pl);
        // Cuts the case suffix from either kind of label: "T:T0 B" ends at the blank and "P:A-B"
        // at the hyphen, leaving "T:T0" and "P:A".
        for (auto& label : after) label = label.substr(0, label.find(' ')).substr(0, label.find('-'));
        EXPECT_EQ(after, c.expected);
        // Both cases share one database, so the rows are removed before the next one starts.
        db.exec("DELETE FROM playlist WHERE id = ?", pl);
        db.exec("DELETE FROM track");
    }
}

TEST_F(Placeholders, OneEventPerChangedPlaylistAndOneEntryPerTrack) {
    const auto p1 = db.playlist("one", 1), p2 = db.playlist("two", 1), p3 = db.playlist("three", 1);
    db.entry(p1, track("Existing"), 0);
    placeholder(p1, 1, 0, "Song");              // tail: becomes the last entry
    placeholder(p1, 1, 1, "Song");              // same track again: deleted, no entry
    placeholder(p2, 0, 0, "Song");              // another playlist gets its own entry
    placeholder(p2, 0, 1, "Existing");
    placeholder(p3, 0, 0, "Song", std::nullopt);  // title only: never matched
    placeholder(p3, 0, 1, "Hidden");              // track unavailable
    track("Hidden", false);
    const auto song = track("Song");
    db.exec("INSERT INTO playlist_placeholder (playlist_id, position, title, artist, source, added_at)"
            " VALUES (?, 2, 'Existing', 'Band', 'csv', 0)", p1);  // already an entry: deleted, playlist touched

    // Four placeholders of the first playlist and two of the second go away, yet each playlist is
    // reported once. The third had no match and is not reported.
    EXPECT_EQ(fill(777), (std::vector<std::int64_t>{p1, p2}));
    EXPECT_EQ(reading(p1), (std::vector<std::string>{"T:Existing", "T:Song"}));
    EXPECT_EQ(reading(p2), (std::vector<std::string>{"T:Song", "T:Existing"}));
    EXPECT_EQ(reading(p3), (std::vector<std::string>{"P:Song", "P:Hidden"}));
    // One new entry for the song in each of the two changed playlists; the repeated placeholder in
    // the first adds none.
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM playlist_track WHERE track_id = ? AND added_at = 777", song), 2);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM playlist WHERE updated_at = 777"), 2);

    // Nothing left to match: no event.
    EXPECT_TRUE(fill(888).empty());
}

TEST_F(Placeholders, NothingHappensWithoutPlaceholdersOrAvailableTracks) {
    bool called = false;
    // Records whether it was asked at all, because an empty answer alone would not show that the
    // matching was skipped.
    const auto never = [&](const std::vector<PlaceholderRow>&, std::vector<LibraryCandidate>)
        -> tl::expected<std::vector<PlaceholderMatch>, std::string> {
        called = true;
        return std::vector<PlaceholderMatch>{};
    };
    auto none = playlist_placeholder::fill_after_scan(db.pool(), 1, never);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    const auto pl = db.playlist("P");
    placeholder(pl, 0, 0, "Song");
    track("Song", false);
    // There is a placeholder now, but its only possible track is unavailable, so there are no
    // candidates and the matcher is still not called.
    EXPECT_TRUE(playlist_placeholder::fill_after_scan(db.pool(), 1, never)->empty());
    EXPECT_FALSE(called);
}

TEST_F(Placeholders, AFailureLeavesEveryPlaceholderAndEntryAsBefore) {
    const auto pl = db.playlist("P", 1);
    placeholder(pl, 0, 0, "Song");
    placeholder(pl, 0, 1, "Other");
    const auto song = track("Song");
    track("Other");
    // A matcher answer naming a track id that breaks the foreign key on the second
    // insert makes the transaction fail halfway.
    const auto failing = [&](const std::vector<PlaceholderRow>& rows, std::vector<LibraryCandidate>)
        -> tl::expected<std::vector<PlaceholderMatch>, std::string> {
        return std::vector<PlaceholderMatch>{{rows[0].id, song, pl}, {rows[1].id, song, pl + 1000}};
    };
    db.exec("CREATE TRIGGER fail_second BEFORE INSERT ON playlist_track WHEN (SELECT COUNT(*) FROM playlist_track) >= 1"
            " BEGIN SELECT RAISE(ABORT, 'boom'); END");
    db.exec("INSERT INTO playlist_track (playlist_id, track_id, position, added_at) VALUES (?, ?, 5, 0)",
            db.playlist("Other"), song);
    auto result = playlist_placeholder::fill_after_scan(db.pool(), 1, failing);
    ASSERT_FALSE(result);
    // The playlist reads as before the attempt: both placeholders are there and no entry was
    // added.
    EXPECT_EQ(reading(pl), (std::vector<std::string>{"P:Song", "P:Other"}));

    const auto broken = [](const std::vector<PlaceholderRow>&, std::vector<LibraryCandidate>)
        -> tl::expected<std::vector<PlaceholderMatch>, std::string> { return tl::unexpected(std::string("panicked")); };
    // The placeholders and available tracks from above are still present, which is what makes the
    // fill reach the matcher. Its error text comes back behind a fixed prefix.
    auto joined = playlist_placeholder::fill_after_scan(db.pool(), 1, broken);
    ASSERT_FALSE(joined);
    EXPECT_EQ(joined.error().to_string(), "placeholder match join: panicked");

    // A matcher that ends abnormally fails the fill the same way, never the scan.
    const auto throwing = [](const std::vector<PlaceholderRow>&, std::vector<LibraryCandidate>)
        -> tl::expected<std::vector<PlaceholderMatch>, std::string> { throw std::runtime_error("index exhausted"); };
    auto thrown = playlist_placeholder::fill_after_scan(db.pool(), 1, throwing);
    ASSERT_FALSE(thrown);
    EXPECT_EQ(thrown.error().to_string(), "placeholder match join: index exhausted");
    // Whatever it throws, the text is the one every blocking task gives.
    const auto throwing_other = [](const std::vector<PlaceholderRow>&, std::vector<LibraryCandidate>)
        -> tl::expected<std::vector<PlaceholderMatch>, std::string> { throw 42; };
    auto other = playlist_placeholder::fill_after_scan(db.pool(), 1, throwing_other);
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().to_string(), "placeholder match join: unknown exception");
    bool sent = false;
    // This entry point returns no error to its caller: a throwing matcher leads neither to an
    // exception nor to an event.
    EXPECT_NO_THROW(playlist_import::fill_placeholders_after_scan(db.pool(), 1, throwing, [&](std::int64_t) { sent = true; }));
    EXPECT_FALSE(sent);
    EXPECT_EQ(reading(pl), (std::vector<std::string>{"P:Song", "P:Other"}));
}

TEST_F(Placeholders, CandidatesCarryArtistsInOrderAndANormalisedIsrc) {
    const auto second = db.artist("Guest");
    const auto t = track("Song");
    db.credit(t, second, 1);
    // Hyphens and the blank are dropped and letters raised, which leaves exactly twelve
    // characters: USABC1234567.
    db.exec("INSERT INTO track_tag (track_id, key, value) VALUES (?, 'isrc', 'us-abc 12-34567')", t);
    track("Gone", false);
    auto candidates = playlist_placeholder::candidate_tracks(db.pool());
    ASSERT_TRUE(candidates) << candidates.error().to_string();
    // The unavailable track is not a candidate, so only one of the two tracks is returned.
    ASSERT_EQ(candidates->size(), 1u);
    EXPECT_EQ((*candidates)[0].artists, (std::vector<std::string>{"Band", "Guest"}));
    EXPECT_EQ((*candidates)[0].isrc, "USABC1234567");
    EXPECT_EQ(playlist_placeholder::normalize_isrc("USABC123456"), std::nullopt);
    // The bytes c2 a0 are a no-break space in UTF-8, which counts as a separator. The literal is
    // split because a hex escape takes in every hex digit that follows, and "abc" would become
    // part of it.
    EXPECT_EQ(playlist_placeholder::normalize_isrc("us\xc2\xa0" "abc1234567"), "USABC1234567");
    EXPECT_EQ(playlist_placeholder::normalize_isrc("US-ABC-12-3456!"), std::nullopt);
}

TEST(PlaceholderIsrc, SeparatorsGoAndOnlyTwelveAsciiLettersOrDigitsStand) {
    // Length is checked after separators are removed: the third case has thirteen characters left.
    // The fourth has twelve, but an underscore is neither a separator nor a letter or digit, so
    // the code is rejected.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"us-abc-12-34567", "USABC1234567"},
        {"US\xc2\xa0" "ABC\xc2\xa0" "12\xc2\xa0" "34567", "USABC1234567"},
        {"USABC12345678", std::nullopt},
        {"US_BC1234567", std::nullopt},
        {"USABC12345\xc3\xa9", std::nullopt},  // twelve bytes, one of them an accented letter
        {"", std::nullopt},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(playlist_placeholder::normalize_isrc(input), expected) << input;
}

TEST_F(Placeholders, ACandidateColumnOfAnotherStorageClassFailsTheWholeRead) {
    track("Fine");
    const auto t = track("Song");
    // SQLite stores 1.5 as REAL even in a column declared INTEGER, since it cannot be converted
    // without loss. One such row makes the read fail even though the other track is fine.
    db.exec("UPDATE track SET duration_ms = 1.5 WHERE id = ?", t);
    auto candidates = playlist_placeholder::candidate_tracks(db.pool());
    ASSERT_FALSE(candidates);
    EXPECT_NE(candidates.error().to_string().find(
                  "column \"duration_ms\": mismatched types; expected INTEGER, found REAL"),
              std::string::npos)
        << candidates.error().to_string();
}

TEST_F(Placeholders, ShiftOrdinalsPutsTheSourceGapBehindTheTarget) {
    const auto pl = db.playlist("P");
    placeholder(pl, 1, 0, "t0");
    placeholder(pl, 1, 1, "t1");
    placeholder(pl, 3, 0, "s0");
    placeholder(pl, 3, 1, "s1");
    placeholder(pl, 5, 0, "e0");
    auto conn = db.pool().acquire();
    // Gap 1 is the target and gap 3 the source. The target's highest ordinal is 1, so the source's
    // 0 and 1 become 2 and 3, and the two gaps can be joined without equal ordinals.
    ASSERT_TRUE(playlist_placeholder::shift_ordinals(**conn, pl, 1, 3));
    ASSERT_TRUE(playlist_placeholder::shift_ordinals(**conn, pl, 2, 5));  // empty target: unchanged
    // Each item is a title followed by its ordinal, in order of insertion: "s02" is s0 with
    // ordinal 2, and "e00" shows that e0 kept ordinal 0.
    EXPECT_EQ(db.text("SELECT group_concat(title || ordinal, ',') FROM (SELECT title, ordinal FROM playlist_placeholder"
                      " ORDER BY id)"),
              "t00,t11,s02,s13,e00");
}

}  // namespace
}  // namespace larkspin
