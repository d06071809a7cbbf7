// Adding, removing and moving playlist tracks through the command table, with the
// positions of tracks and placeholders read back from the profile database file.
#include <gtest/gtest.h>

#include "playlist_fixture.hpp"

namespace larkspin::test {
namespace {

// Every test starts with an empty playlist "List" over a scanned library. Changes go through the
// commands, while SQL sets up states the tests need directly, such as placeholders, gaps and old
// time stamps. Positions count from 0, and a placeholder carries the position of the track it
// stands before.
class MembershipTest : public PlaylistFixture {
protected:
    void SetUp() override {
        PlaylistFixture::SetUp();
        scan_generated_library();
        list = new_playlist("List");
    }

    std::string id_of(std::string_view title) { return std::to_string(track_id(title)); }

    void add(std::string_view title) {
        ASSERT_TRUE(Succeeds(h.call("add_track_to_playlist", call_args(list, R"("trackId":)" + id_of(title))), "null"))
            << title;
    }
    void add_all(std::initializer_list<std::string_view> titles) {
        for (const auto title : titles) add(title);
    }
    // The target is the index the track should have after the move. It may lie outside the list,
    // and the command still answers null.
    void move(std::string_view title, std::int64_t to) {
        ASSERT_TRUE(Succeeds(h.call("reorder_playlist_track",
                                    call_args(list, R"("trackId":)" + id_of(title) +
                                                        R"(,"newPosition":)" + std::to_string(to))),
                             "null"));
    }
    // Also used for a track the playlist does not hold, which the command accepts as well.
    void remove(std::string_view title) {
        ASSERT_TRUE(
            Succeeds(h.call("remove_track_from_playlist", call_args(list, R"("trackId":)" + id_of(title))), "null"));
    }
    // The ordinal orders placeholders that share a gap. A position equal to the number of tracks
    // means the tail, behind the last track.
    void placeholder(std::string_view title, std::int64_t position, std::int64_t ordinal) {
        exec("INSERT INTO playlist_placeholder (playlist_id, position, ordinal, title, source, added_at)"
             " VALUES (?, ?, ?, ?, 'm3u', 1)",
             list, position, ordinal, title);
    }
    // "title@position#ordinal", by position, ordinal.
    std::vector<std::string> placeholders() {
        return sqlite_rows("SELECT title || '@' || position || '#' || ordinal FROM playlist_placeholder WHERE"
                           " playlist_id = " +
                           std::to_string(list) + " ORDER BY position, ordinal");
    }
    // A missing playlist reads as -1, which satisfies neither the check for 7 nor the one for a
    // later stamp.
    std::int64_t updated_at() { return integer("SELECT updated_at FROM playlist WHERE id = ?", list).value_or(-1); }
    // 7 lies far below any time the commands would store, so a value still at 7 proves that the
    // playlist was not stamped.
    void stamp_old() { exec("UPDATE playlist SET updated_at = 7 WHERE id = ?", list); }

    std::int64_t list = 0;
};

using Rows = std::vector<std::string>;

TEST_F(MembershipTest, AddingAppendsAndAnAddedTrackStaysWhereItIs) {
    add_all({"Hit 1", "Hit 2", "Hit 3"});
    EXPECT_EQ(entries(list), (Rows{"Hit 1@0", "Hit 2@1", "Hit 3@2"}));
    // Marks the row itself: an add that deleted and inserted it again would keep the position but
    // lose the 11.
    exec("UPDATE playlist_track SET added_at = 11 WHERE track_id = ?", track_id("Hit 1"));
    stamp_old();
    add("Hit 1");
    EXPECT_EQ(entries(list), (Rows{"Hit 1@0", "Hit 2@1", "Hit 3@2"}));
    EXPECT_EQ(integer("SELECT added_at FROM playlist_track WHERE track_id = ?", track_id("Hit 1")), 11);
    // Adding a track already held changes no entry, yet it still stamps the playlist.
    EXPECT_GT(updated_at(), 7);

    stamp_old();
    // The answer counts the tracks newly added, here none.
    EXPECT_TRUE(Succeeds(h.call("add_tracks_to_playlist", call_args(list, R"("trackIds":[)" + id_of("Hit 1") + "]")),
                         "0"));
    EXPECT_GT(updated_at(), 7);
}

TEST_F(MembershipTest, ListsSkipRepeatsAndAnEmptyListWritesNothing) {
    add_all({"Hit 1", "Hit 2"});
    // "Between" is named twice and counts once, so the answer is 2. The repeat uses up no position
    // either: "Hit 3" follows directly at 3.
    EXPECT_TRUE(Succeeds(h.call("add_tracks_to_playlist", call_args(list, R"("trackIds":[)" + id_of("Between") + "," +
                                                                              id_of("Between") + "," +
                                                                              id_of("Hit 3") + "]")),
                         "2"));
    EXPECT_EQ(entries(list), (Rows{"Hit 1@0", "Hit 2@1", "Between@2", "Hit 3@3"}));
    stamp_old();
    // An empty list returns before the stamp, unlike the list of one held track in the test above.
    EXPECT_TRUE(Succeeds(h.call("add_tracks_to_playlist", call_args(list, R"("trackIds":[])")), "0"));
    EXPECT_EQ(updated_at(), 7);
}

TEST_F(MembershipTest, AFailedAddLeavesNothingAdded) {
    add("Hit 1");
    stamp_old();
    // The second id names no track: its insert fails on the foreign key and the
    // first, already inserted in the same transaction, goes with it.
    const auto answer =
        h.call("add_tracks_to_playlist", call_args(list, R"("trackIds":[)" + id_of("Hit 2") + R"(,987654])"));
    EXPECT_FALSE(answer.ok);
    // rfind with start 0 matches only at the beginning. The error is a JSON string, so its opening
    // quote belongs to the prefix.
    EXPECT_EQ(answer.json.rfind("\"database error: ", 0), 0u) << answer.json;
    EXPECT_EQ(entries(list), (Rows{"Hit 1@0"}));
    // The stamp belongs to the same all-or-nothing change as the entries.
    EXPECT_EQ(updated_at(), 7);

    // A playlist that does not exist fails the same way.
    EXPECT_FALSE(h.call("add_source_to_playlist", call_args(42, R"("sourceType":"album","sourceId":)" +
                                                                    std::to_string(album_id("Various Hits"))))
                     .ok);
    // Counts over all playlists, so an entry left behind for playlist 42 would show up as a second
    // row.
    EXPECT_EQ(sqlite_rows("SELECT COUNT(*) FROM playlist_track"), Rows{"1"});
}

TEST_F(MembershipTest, SourcesAddInTheirOrderAndUnknownTypesAreRefused) {
    // Type names are matched exactly, capitals included, and the message repeats the name as it
    // was given.
    for (const char* type : {"Album", "ALBUM", "playlist"}) {
        EXPECT_TRUE(Fails(h.call("add_source_to_playlist",
                                 call_args(list, R"("sourceType":")" + std::string(type) + R"(","sourceId":1)")),
                          "\"unknown source_type '" + std::string(type) + "', expected folder/album/artist\""));
    }
    EXPECT_TRUE(Succeeds(h.call("add_source_to_playlist",
                                call_args(list, R"("sourceType":"album","sourceId":)" +
                                                    std::to_string(album_id("Various Hits")))),
                         "3"));
    EXPECT_EQ(entries(list), (Rows{"Hit 1@0", "Hit 2@1", "Hit 3@2"}));

    // Bob is credited on "Between" as a second artist and on his own album: the
    // album of his primary credit sorts by his name, "Between" by Carol's.
    const auto artist_playlist = new_playlist("Bob");
    EXPECT_TRUE(Succeeds(h.call("add_source_to_playlist",
                                call_args(artist_playlist, R"("sourceType":"artist","sourceId":)" +
                                                               std::to_string(artist_id("Bob")))),
                         "3"));
    EXPECT_EQ(entries(artist_playlist), (Rows{"Stripe 1@0", "Stripe 2@1", "Between@2"}));

    // An album without an available track adds nothing.
    exec("UPDATE track SET is_available = 0 WHERE album_id = ?", album_id("Zebra Nights"));
    // Nothing to add is a success that answers 0, not an error.
    EXPECT_TRUE(Succeeds(h.call("add_source_to_playlist",
                                call_args(list, R"("sourceType":"album","sourceId":)" +
                                                    std::to_string(album_id("Zebra Nights")))),
                         "0"));
}

TEST_F(MembershipTest, FolderSourceTakesTheLibraryFoldersAvailableTracks) {
    const auto folder = integer("SELECT id FROM library_folder").value_or(0);
    exec("UPDATE track SET is_available = 0 WHERE title = 'Between'");
    EXPECT_TRUE(Succeeds(h.call("add_source_to_playlist",
                                call_args(list, R"("sourceType":"folder","sourceId":)" + std::to_string(folder))),
                         "9"));
    // Nine rows between 0 and 8 show that the unavailable track left no hole in the numbering.
    EXPECT_EQ(sqlite_rows("SELECT COUNT(*), MIN(position), MAX(position) FROM playlist_track"), Rows{"9|0|8"});
}

TEST_F(MembershipTest, SmartPlaylistsRefuseAddsButAllowRemovesAndMoves) {
    add_all({"Hit 1", "Hit 2"});
    // Set after the two adds, because from here on the playlist would refuse them.
    exec("UPDATE playlist SET is_smart = 1 WHERE id = ?", list);
    const std::string refusal = R"("tracks cannot be added to a smart playlist: it is rebuilt from its rules")";
    EXPECT_TRUE(Fails(h.call("add_track_to_playlist", call_args(list, R"("trackId":)" + id_of("Hit 3"))), refusal));
    // Refused even with an empty list, so the check for a smart playlist comes before the shortcut
    // that answers 0.
    EXPECT_TRUE(Fails(h.call("add_tracks_to_playlist", call_args(list, R"("trackIds":[])")), refusal));
    EXPECT_TRUE(Fails(h.call("add_source_to_playlist", call_args(list, R"("sourceType":"artist","sourceId":)" +
                                                                           std::to_string(artist_id("Dave")))),
                      refusal));
    // "Hit 2" goes to 0 and pushes "Hit 1" to 1; removing "Hit 1" then leaves one entry at 0.
    move("Hit 2", 0);
    remove("Hit 1");
    EXPECT_EQ(entries(list), (Rows{"Hit 2@0"}));
}

// Start order is "Light 4", "Light 2", "Stripe 1", "Stripe 2", "Between" at 0 to 4. Moving "Light
// 2" from 1 to 3 lowers the tracks at 2 and 3 by one; moving "Stripe 2" from 3 to 1 raises those
// at 1 and 2. Targets of -5 and 1000 end at 0 and 4.
TEST_F(MembershipTest, MovesShiftTheTracksBetweenAndClampTheTarget) {
    struct Case {
        const char* track;
        std::int64_t to;
        Rows after;
    };
    const std::vector<Case> cases = {
        // B to 3 and D to 1 (toward the end and toward the start).
        {"Light 2", 3, {"Light 4@0", "Stripe 1@1", "Stripe 2@2", "Light 2@3", "Between@4"}},
        {"Stripe 2", 1, {"Light 4@0", "Stripe 2@1", "Light 2@2", "Stripe 1@3", "Between@4"}},
        {"Stripe 1", -5, {"Stripe 1@0", "Light 4@1", "Light 2@2", "Stripe 2@3", "Between@4"}},
        {"Light 4", 1000, {"Light 2@0", "Stripe 1@1", "Stripe 2@2", "Between@3", "Light 4@4"}},
    };
    for (const auto& c : cases) {
        // Emptied and filled again so that each case moves a track in the same starting order.
        exec("DELETE FROM playlist_track");
        add_all({"Light 4", "Light 2", "Stripe 1", "Stripe 2", "Between"});
        move(c.track, c.to);
        EXPECT_EQ(entries(list), c.after) << c.track << " to " << c.to;
    }
    // A move to its own place writes nothing. (Tracks without artwork: the cover
    // upkeep that follows every move would otherwise store a cover and stamp it.)
    exec("DELETE FROM playlist_track");
    add_all({"Hit 1", "Hit 2"});
    stamp_old();
    move("Hit 2", 1);
    EXPECT_EQ(updated_at(), 7);
    EXPECT_EQ(entries(list), (Rows{"Hit 1@0", "Hit 2@1"}));
    // "Hit 3" is in the library but not in this playlist. Unlike a remove, a move of an absent
    // track is an error.
    EXPECT_TRUE(Fails(h.call("reorder_playlist_track", call_args(list, R"("trackId":)" + id_of("Hit 3") +
                                                                            R"(,"newPosition":0)")),
                      "\"track " + id_of("Hit 3") + " not in playlist " + std::to_string(list) + "\""));
}

TEST_F(MembershipTest, GapsInPositionsBoundMovesByTheRowCount) {
    // Written with SQL to leave position 2 unused.
    exec("INSERT INTO playlist_track (playlist_id, track_id, position, added_at) VALUES (?, ?, 0, 1), (?, ?, 1, 1),"
         " (?, ?, 3, 1)",
         list, track_id("Hit 1"), list, track_id("Hit 2"), list, track_id("Hit 3"));
    // Appending goes by the highest stored position, 3 + 1 = 4, and not by the three rows, which
    // would collide with "Hit 3".
    add("Between");
    EXPECT_EQ(entries(list), (Rows{"Hit 1@0", "Hit 2@1", "Hit 3@3", "Between@4"}));
    // 99 is cut to 4 rows - 1 = 3. The tracks stored from 1 to 3 drop by one, "Hit 2" to 0 and
    // "Hit 3" to 2, while "Between" at 4 lies beyond the target and stays.
    move("Hit 1", 99);
    // Four rows: the furthest a move reaches is 3, whatever the stored positions.
    EXPECT_EQ(entries(list), (Rows{"Hit 2@0", "Hit 3@2", "Hit 1@3", "Between@4"}));
}

TEST_F(MembershipTest, PlaceholdersFollowRemovesAndMoves) {
    // A 0, B 1, C 2 with P1 before B and P2 before C.
    add_all({"Hit 1", "Hit 2", "Hit 3"});
    placeholder("P1", 1, 0);
    placeholder("P2", 2, 0);
    // Without "Hit 2" the gaps before it and before "Hit 3" become one. P2 joins P1 at position 1
    // and takes the next ordinal, so their order is kept.
    remove("Hit 2");
    EXPECT_EQ(entries(list), (Rows{"Hit 1@0", "Hit 3@1"}));
    EXPECT_EQ(placeholders(), (Rows{"P1@1#0", "P2@1#1"}));

    // Placeholders at the tail stay at the tail when the last track goes, and then
    // sit before a track appended later.
    exec("DELETE FROM playlist_placeholder");
    placeholder("T", 2, 0);
    // Two tracks remain before this, so T at 2 is at the tail. With one track left the tail is
    // position 1, and T follows it there.
    remove("Hit 3");
    EXPECT_EQ(placeholders(), (Rows{"T@1#0"}));
    add("Between");
    EXPECT_EQ(entries(list), (Rows{"Hit 1@0", "Between@1"}));
    EXPECT_EQ(placeholders(), (Rows{"T@1#0"}));
}

// Lifting "Hit 2" from 1 joins X and Y before "Hit 3" at 1 and lowers Z to 2. Landing at 2, ahead
// of Z, raises Z to 3 again. Lifting "Hit 3" from 2 joins Y and Z at 2; landing at 0 then raises
// every gap by one, X to 2 and Y and Z to 3.
TEST_F(MembershipTest, AMovedTrackLeavesOneGapAndLandsAheadOfItsNewGap) {
    struct Case {
        const char* track;
        std::int64_t to;
        Rows tracks;
        Rows gaps;
    };
    // A 0, B 1, C 2, D 3 with X before B, Y before C, Z before D.
    const std::vector<Case> cases = {
        {"Hit 2", 2, {"Hit 1@0", "Hit 3@1", "Hit 2@2", "Between@3"}, {"X@1#0", "Y@1#1", "Z@3#0"}},
        {"Hit 3", 0, {"Hit 3@0", "Hit 1@1", "Hit 2@2", "Between@3"}, {"X@2#0", "Y@3#0", "Z@3#1"}},
    };
    for (const auto& c : cases) {
        exec("DELETE FROM playlist_track");
        // Both tables are emptied, as placeholders are rows of their own and would carry over into
        // the next case.
        exec("DELETE FROM playlist_placeholder");
        add_all({"Hit 1", "Hit 2", "Hit 3", "Between"});
        placeholder("X", 1, 0);
        placeholder("Y", 2, 0);
        placeholder("Z", 3, 0);
        move(c.track, c.to);
        EXPECT_EQ(entries(list), c.tracks) << c.track;
        EXPECT_EQ(placeholders(), c.gaps) << c.track;
    }
}

TEST_F(MembershipTest, RemovingAnAbsentTrackSucceedsAndChangesNothing) {
    add("Hit 1");
    stamp_old();
    remove("Hit 2");
    // The remove succeeded without finding an entry, so the playlist must not count as changed.
    EXPECT_EQ(updated_at(), 7);
    EXPECT_EQ(entries(list), (Rows{"Hit 1@0"}));
}

TEST_F(MembershipTest, ListingShowsAvailableTracksInPlaylistOrder) {
    add_all({"Stripe 1", "Light 2", "Between"});
    move("Between", 0);
    // The entry stays in the playlist; only the listing leaves the unavailable track out.
    exec("UPDATE track SET is_available = 0 WHERE title = 'Light 2'");
    const auto page = ok("list_playlist_tracks", call_args(list));
    ASSERT_FALSE(page.is_null());
    EXPECT_EQ(page["artwork_base"], artwork.string());
    std::vector<std::string> titles;
    for (const auto& item : page["items"].elements()) titles.push_back(test::as<std::string>(item["title"]));
    EXPECT_EQ(titles, (Rows{"Between", "Stripe 1"}));
    // The album's cover (scanned from cover.jpg) is the track's artwork.
    EXPECT_TRUE(page["items"][1]["artwork_hash"].is_string());
    // An unknown playlist lists as an empty page with the artwork folder, not as an error.
    EXPECT_TRUE(Succeeds(h.call("list_playlist_tracks", call_args(4242)),
                         wire::Value::object({{"artwork_base", artwork.string()}, {"items", wire::Value::array()}})
                             .dump()));
}

}  // namespace
}  // namespace larkspin::test
