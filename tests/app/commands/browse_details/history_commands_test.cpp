// The listening-history commands through the command table on a real profile
// database, with the play history written by the sqlite3 program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "details_fixture.hpp"
#include "support/audio_fixture.hpp"

namespace larkspin::test {
namespace {

// Plays are written by a separate process and read back through the commands, so the two sides
// meet only in the database file. This is why each write must be complete before the next command
// is called.
class HistoryCommandsTest : public BrowseDetailsTest {
protected:
    // Runs SQL on the active profile's database file with the sqlite3 program,
    // waiting out a write the program's own connection may be making.
    void cli(const std::string& sql) {
        // The timeout lets the tool wait up to five seconds for a lock instead of failing at once.
        // A fatal check leaves only this function, so after a failed write the calling test goes
        // on and its later checks may fail as well.
        ASSERT_TRUE(run_tool({"sqlite3", "-cmd", ".timeout 5000", state->paths().profile_db_path(profile).string(), sql}))
            << sql;
    }
    // Without a track id the event is stored with NULL, as one that belongs to no track. The
    // numbers are joined into the SQL text, which works because they are all integers.
    void play(std::optional<std::int64_t> track_id, std::int64_t played_at, std::int64_t listened_ms,
              std::int64_t completed = 0) {
        cli("INSERT INTO play_event (track_id, played_at, listened_ms, completed) VALUES (" +
            (track_id ? s(*track_id) : std::string("NULL")) + ", " + s(played_at) + ", " + s(listened_ms) + ", " +
            s(completed) + ")");
    }
    // Collects one integer field from each item in answer order, so a single comparison checks
    // both which items came back and how they are sorted.
    std::vector<std::int64_t> ints(const wire::Value& answer, const char* key) {
        std::vector<std::int64_t> out;
        for (const auto& item : answer.elements()) out.push_back(test::as<std::int64_t>(item[key]));
        return out;
    }
    std::string history(const std::string& args) { return ok_text("list_play_history", args); }
};

TEST_F(HistoryCommandsTest, AnEmptyProfile) {
    // Empty tables give zero counts and empty arrays, not errors or nulls.
    EXPECT_TRUE(Succeeds(h.call("get_profile_stats"), R"({"liked_count":0,"recent_plays_count":0})"));
    EXPECT_TRUE(Succeeds(h.call("play_history_months"), "[]"));
    EXPECT_TRUE(Succeeds(h.call("list_play_history", R"({"limit":10})"), "[]"));
    EXPECT_TRUE(Succeeds(h.call("list_recent_plays", R"({"limit":10})"), "[]"));
}

TEST_F(HistoryCommandsTest, CountedPlaysAndDeletedTracks) {
    const auto thrice = track({.title = "thrice"});
    const auto short_one = track({.title = "short"});
    const auto just_enough = track({.title = "just enough"});
    // A play counts when it was completed or lasted at least 15,000 ms. Of these three only the
    // middle one does; 14,999 ms below falls just short, and 15,000 ms is just enough.
    play(thrice, 1000, 1000);
    play(thrice, 2000, 200'000, 1);
    play(thrice, 3000, 500);
    play(short_one, 4000, 14'999);
    play(just_enough, 5000, 15'000);
    play(std::nullopt, 6000, 60'000, 1);  // an orphaned event
    cli("INSERT INTO liked_track (track_id, liked_at) VALUES (" + s(thrice) + ", 1), (" + s(short_one) + ", 2)");
    // The two recent plays belong to the tracks "thrice" and "just enough". The orphaned event was
    // completed and long enough, but it has no track and is not counted.
    EXPECT_TRUE(Succeeds(h.call("get_profile_stats"), R"({"liked_count":2,"recent_plays_count":2})"));
    // A negative limit means no limit. The newest counted play comes first: 5000 before 2000.
    EXPECT_EQ(ints(ok_json("list_recent_plays", R"({"limit":-1})"), "track_id"),
              (std::vector<std::int64_t>{just_enough, thrice}));

    // The events of a deleted track stay in the month chart only.
    exec("DELETE FROM track WHERE id = ?", just_enough);
    // Deleting the track removes none of the six events. The track was not liked either, so the
    // liked count below stays at 2 while the recent count drops to 1.
    EXPECT_EQ(integer("SELECT COUNT(*) FROM play_event"), 6);
    EXPECT_TRUE(Succeeds(h.call("get_profile_stats"), R"({"liked_count":2,"recent_plays_count":1})"));
    // The six plays lie within seconds of each other and so fall into one month, which makes the
    // first entry the whole chart.
    EXPECT_EQ(ok_json("play_history_months")[0]["plays"], 6);
    // The history lists short plays as well. Of six events it leaves out the one of the deleted
    // track and the orphaned one, which gives four.
    EXPECT_EQ(ints(ok_json("list_play_history", R"({"limit":-1})"), "track_id"),
              (std::vector<std::int64_t>{short_one, thrice, thrice, thrice}));
    EXPECT_EQ(ints(ok_json("list_recent_plays", R"({"limit":-1})"), "track_id"), std::vector<std::int64_t>{thrice});
}

TEST_F(HistoryCommandsTest, MonthsInTheLocalTimeZone) {
    const char* old = std::getenv("TZ");
    // The value is copied because the pointer from getenv may no longer be valid once the variable
    // is changed. An unset variable is kept apart from an empty one, so that it can be unset again
    // afterwards.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("TZ", "UTC-2", 1);  // two hours east of UTC
    ::tzset();
    const auto t = track({.title = "t"});
    play(t, 1'769'898'600'000, 1);  // 2026-01-31T22:30Z: 00:30 on 1 February here
    play(t, 1'769'903'000'000, 1);  // 2026-01-31T23:43Z
    play(t, 1'765'800'000'000, 1);  // 2025-12-15
    // The call must run while the changed zone is in force. The old zone is put back before
    // anything is checked, so later tests in the same process do not run in this one.
    const auto answer = h.call("play_history_months");
    if (saved) ::setenv("TZ", saved->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
    // start_ms is local midnight on the first of the month: 1769896800000 is 2026-01-31T22:00Z,
    // half an hour before the first play. Months run from old to new, and January, which has no
    // plays here, gets no entry.
    EXPECT_TRUE(Succeeds(answer, R"([{"year":2025,"month":12,"start_ms":1764540000000,"plays":1},)"
                                 R"({"year":2026,"month":2,"start_ms":1769896800000,"plays":2}])"));
}

// A play time past the calendar SQLite can write gives no month text: the row
// does not read, and the chart fails rather than filing the play under 1970.
TEST_F(HistoryCommandsTest, APlayWithoutAMonthFailsTheChart) {
    const auto t = track({.title = "t"});
    // An ordinary play stands beside the unreadable one, so the failure covers the whole chart and
    // no partial list is returned.
    play(t, 1'765'800'000'000, 1);
    play(t, 9'000'000'000'000'000, 1);
    EXPECT_TRUE(Fails(h.call("play_history_months"), R"("database error: error decoding column \"bucket\": unexpected null")"));
}

TEST_F(HistoryCommandsTest, HistoryPagesByTimeNewestFirst) {
    const auto a = track({.title = "a"});
    const auto gone = track({.title = "gone", .available = false});
    play(a, 100, 1);
    play(a, 200, 1);
    play(a, 200, 1, 2);  // same time: the higher event id first; any non-zero is completed
    play(a, 300, 1);
    play(gone, 250, 1);
    const auto ids = [&](const std::string& args) { return ints(ok_json("list_play_history", args), "played_at"); };
    // The play at 250 is absent because its track is unavailable, even though the track's row
    // still exists.
    EXPECT_EQ(ids(R"({"limit":10})"), (std::vector<std::int64_t>{300, 200, 200, 100}));
    // beforeMs is exclusive, so the play at 300 itself is left out and the last time of one page
    // can start the next. afterMs in the following check is inclusive: both plays at 200 stay.
    EXPECT_EQ(ids(R"({"limit":10,"beforeMs":300})"), (std::vector<std::int64_t>{200, 200, 100}));
    EXPECT_EQ(ids(R"({"limit":10,"afterMs":200,"beforeMs":null})"), (std::vector<std::int64_t>{300, 200, 200}));
    EXPECT_EQ(ids(R"({"limit":2})"), (std::vector<std::int64_t>{300, 200}));
    // A limit of 0 returns nothing, while -1 in the next check removes the bound.
    EXPECT_EQ(ids(R"({"limit":0})"), std::vector<std::int64_t>{});
    EXPECT_EQ(ids(R"({"limit":-1,"beforeMs":200})"), std::vector<std::int64_t>{100});
    // Just the two plays at 200 fit this page. The one written later has the higher event id and
    // comes first; its stored completed value of 2 reads as true.
    const auto same_time = ok_json("list_play_history", R"({"limit":2,"beforeMs":300})");
    EXPECT_GT(test::as<std::int64_t>(same_time[0]["event_id"]), test::as<std::int64_t>(same_time[1]["event_id"]));
    EXPECT_EQ(same_time[0]["completed"], true);
    EXPECT_EQ(same_time[1]["completed"], false);
    // The limit is required, so a call without it is refused and gets no default page.
    EXPECT_FALSE(h.call("list_play_history", "{}").ok);
}

TEST_F(HistoryCommandsTest, EntriesWithCreditsAndArtworkPaths) {
    const auto first = artist("First");
    const auto second = artist("Second");
    const auto album_art = artwork("albumart", "jpg");
    const auto own_art = artwork("ownart", "png");
    touch_artwork_file("ownart_1x.jpg");
    touch_artwork_file("ownart_2x.jpg");
    const auto bare_album = album("Bare", first);
    const auto covered = album("Covered", first, album_art);
    const auto duo = track({.title = "duo", .album_id = bare_album, .artist_id = first, .duration_ms = 5000,
                            .file_path = "/m/duo.flac", .artwork_id = own_art});
    // The second artist is added as a credit next to the track's own artist, so the entry must
    // name both.
    credit(duo, second, 1);
    const auto plain = track({.title = "plain", .duration_ms = 7000, .file_path = "/m/plain.flac"});
    const auto album_cover = track({.title = "album cover", .album_id = covered, .artwork_id = own_art});
    // The expected texts below contain event ids 1 and 2, so these plays must be the first ones
    // written to the fresh database, in this order.
    play(duo, 1000, 20'000, 1);
    play(plain, 2000, 30'000);
    play(album_cover, 3000, 1);

    const std::string dir = artwork_dir().string();
    // Names are joined with a comma and a space, ids with a bare comma. The single artist_id stays
    // the track's own artist.
    const std::string duo_credits = R"("artist_id":)" + s(first) + R"(,"artist_name":"First, Second","artist_ids":")" +
                                    s(first) + "," + s(second) + R"(","album_id":)" + s(bare_album) +
                                    R"(,"album_title":"Bare","duration_ms":5000,)";
    // The album has no cover, so the track's own stands in; the thumbnails exist.
    const std::string duo_paths = R"("artwork_path":)" + quoted(dir + "/ownart.png") + R"(,"artwork_path_1x":)" +
                                  quoted(dir + "/ownart_1x.jpg") + R"(,"artwork_path_2x":)" +
                                  quoted(dir + "/ownart_2x.jpg");
    const std::string plain_rest = R"("artist_id":null,"artist_name":null,"artist_ids":null,"album_id":null,)"
                                   R"("album_title":null,"duration_ms":7000,)";
    const std::string no_paths = R"("artwork_path":null,"artwork_path_1x":null,"artwork_path_2x":null)";
    // The bound leaves out the play at 3000, so the two remaining entries can be compared as full
    // text, newest first.
    EXPECT_EQ(history(R"({"limit":2,"beforeMs":3000})"),
              R"([{"event_id":2,"played_at":2000,"listened_ms":30000,"completed":false,"track_id":)" + s(plain) +
                  R"(,"title":"plain",)" + plain_rest + no_paths + R"(,"file_path":"/m/plain.flac"},)" +
                  R"({"event_id":1,"played_at":1000,"listened_ms":20000,"completed":true,"track_id":)" + s(duo) +
                  R"(,"title":"duo",)" + duo_credits + duo_paths + R"(,"file_path":"/m/duo.flac"}])");
    // The recent list has no event fields and puts played_at after the duration. The album cover
    // track is absent although the limit would allow it, because one millisecond without
    // completion is no counted play.
    EXPECT_EQ(ok_text("list_recent_plays", R"({"limit":5})"),
              R"([{"track_id":)" + s(plain) + R"(,"title":"plain",)" + plain_rest + R"("played_at":2000,)" + no_paths +
                  R"(,"file_path":"/m/plain.flac"},{"track_id":)" + s(duo) + R"(,"title":"duo",)" + duo_credits +
                  R"("played_at":1000,)" + duo_paths + R"(,"file_path":"/m/duo.flac"}])");

    // The album's cover wins over the track's; its missing file still gives the
    // path, its missing thumbnails give none.
    const auto latest = ok_json("list_play_history", R"({"limit":1})");
    EXPECT_EQ(latest[0]["artwork_path"], dir + "/albumart.jpg");
    EXPECT_TRUE(latest[0]["artwork_path_1x"].is_null());
    EXPECT_TRUE(latest[0]["artwork_path_2x"].is_null());
}

TEST_F(HistoryCommandsTest, RecentPlaysPerLibraryWithTheLatestCountedPlay) {
    const auto other = insert("INSERT INTO library (name, created_at, updated_at) VALUES ('Other', 1, 1)");
    const auto mine = track({.title = "mine"});
    const auto theirs = track({.library_id = other, .title = "theirs"});
    // Two counted plays of one track give a single entry that carries the later time, 500. The
    // still later play at 900 is too short to move it.
    play(mine, 100, 20'000);
    play(mine, 500, 16'000);
    play(mine, 900, 100);  // not a counted play
    // One millisecond is enough here because the play is marked as completed.
    play(theirs, 300, 1, 1);
    const auto recent = ok_json("list_recent_plays", R"({"limit":10})");
    EXPECT_EQ(ints(recent, "track_id"), (std::vector<std::int64_t>{mine, theirs}));
    EXPECT_EQ(ints(recent, "played_at"), (std::vector<std::int64_t>{500, 300}));
    EXPECT_EQ(ints(ok_json("list_recent_plays", R"({"libraryId":)" + s(other) + R"(,"limit":10})"), "track_id"),
              std::vector<std::int64_t>{theirs});
    // A null library means no filter. The limit applies to tracks, not plays, so the two counted
    // plays of "mine" take up one place.
    EXPECT_EQ(ints(ok_json("list_recent_plays", R"({"libraryId":null,"limit":1})"), "track_id"),
              std::vector<std::int64_t>{mine});
}

TEST_F(HistoryCommandsTest, AFailingCountIsReportedNotShownAsZero) {
    // Only the liked count loses its table. The whole answer still fails with the database's
    // message, without a partial result for the recent plays.
    cli("DROP TABLE liked_track");
    EXPECT_TRUE(Fails(h.call("get_profile_stats"), R"("database error: no such table: liked_track")"));
}

TEST_F(HistoryCommandsTest, WithoutAnActiveProfile) {
    state::deactivate_profile(*state);
    // Each call has the arguments it needs, limits included, so the missing profile is the only
    // reason left to refuse it.
    for (const auto& [name, args] : std::vector<std::pair<std::string, std::string>>{
             {"get_profile_stats", "{}"},
             {"play_history_months", "{}"},
             {"list_play_history", R"({"limit":1})"},
             {"list_recent_plays", R"({"limit":1})"}}) {
        EXPECT_TRUE(Fails(h.call(name, args), R"("no profile is currently active")")) << name;
    }
}

}  // namespace
}  // namespace larkspin::test
