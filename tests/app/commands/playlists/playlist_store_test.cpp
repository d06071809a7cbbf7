// Creating, editing, deleting, reading and listing playlists through the command
// table, checked against the profile database file.
#include <gtest/gtest.h>

#include <fstream>

#include "playlist_fixture.hpp"

namespace larkspin::test {
namespace {

// Each test sends JSON arguments through the harness's command table and judges the outcome by the
// answer, by rows a separate sqlite3 process reads from the profile's database file, or by both.
// Reading from outside shows what was really stored, not what the application's own connection
// believes. States that are awkward to reach by command, such as old timestamps, placeholders,
// pins and smart rules, are written with exec first. Tests that need tracks scan the generated
// library before looking up ids, because track_id answers 0 for a title that is not there.
class PlaylistStoreTest : public PlaylistFixture {};

TEST_F(PlaylistStoreTest, CreateTrimsTheNameAndAnswersTheDefaultRecord) {
    const auto made = ok("create_playlist", R"({"input":{"name":"  \u3000Road Trip\t "}})");
    ASSERT_FALSE(made.is_null());
    const auto id = test::as<std::int64_t>(made["id"]);
    // Id and time differ from run to run, so they are taken from the answer. Using the one value
    // for both timestamps below also demands that created_at and updated_at are equal on a new
    // playlist.
    const auto at = test::as<std::int64_t>(made["created_at"]);
    EXPECT_EQ(made.dump(), R"({"id":)" + std::to_string(id) +
                               R"(,"profile_id":0,"name":"Road Trip","description":null,"color_id":"violet",)"
                               R"("color_mode":"auto","icon_id":"music","is_smart":0,"cover_hash":null,)"
                               R"("cover_path":null,"cover_is_auto":1,"position":0,"created_at":)" +
                               std::to_string(at) + R"(,"updated_at":)" + std::to_string(at) +
                               R"(,"track_count":0,"total_duration_ms":0,"placeholder_count":0,"smart_rules":null})");
    // The stored row is what the answer says, and get_playlist reads it back alike.
    EXPECT_EQ(sqlite_rows("SELECT name, description IS NULL, color_id, color_mode, icon_id, is_smart, position FROM"
                          " playlist"),
              std::vector<std::string>{"Road Trip|1|violet|auto|music|0|0"});
    EXPECT_EQ(ok("get_playlist", call_args(id)).dump(), made.dump());  // the same record, key order included
}

TEST_F(PlaylistStoreTest, RefusalsComeBeforeAnyWrite) {
    struct Case {
        const char* command;
        std::string args;
        const char* error;
    };
    // A playlist that exists, so that the update cases using it can only be refused for their
    // input and not for an unknown id.
    const auto existing = new_playlist("Kept");
    const std::vector<Case> cases = {
        {"create_playlist", R"({"input":{"name":" \t\u3000 "}})", "playlist name cannot be empty"},
        {"create_playlist", R"({"input":{"name":"A","color_mode":"Manual"}})", "invalid playlist color mode"},
        // create checks the name first, update the colour mode first.
        {"create_playlist", R"({"input":{"name":"","color_mode":"x"}})", "playlist name cannot be empty"},
        {"update_playlist", call_args(existing, R"("input":{"name":" ","color_mode":"x"})"),
         "invalid playlist color mode"},
        {"update_playlist", call_args(existing, R"("input":{"name":" "})"), "playlist name cannot be empty"},
        {"update_playlist", call_args(42, R"("input":{"name":"New"})"), "playlist 42 not found in active profile"},
        {"update_playlist", call_args(42, R"("input":{})"), "playlist 42 not found in active profile"},
        {"delete_playlist", call_args(42), "playlist 42 not found in active profile"},
        {"get_playlist", call_args(42), "playlist 42 not found in active profile"},
    };
    // The error is itself a JSON string, hence the added quotes around the expected text.
    for (const auto& c : cases) {
        EXPECT_TRUE(Fails(h.call(c.command, c.args), "\"" + std::string(c.error) + "\"")) << c.command << " " << c.args;
    }
    // One row still named "Kept" shows that no refused create added a playlist and no refused
    // update renamed this one.
    EXPECT_EQ(sqlite_rows("SELECT name FROM playlist"), std::vector<std::string>{"Kept"});
}

TEST_F(PlaylistStoreTest, UpdateKeepsWhatIsNotGivenAndStoresEmptyDescriptions) {
    const auto id = new_playlist("Mix");
    // A description that is not null and a very old updated_at make it visible whether a later
    // step kept, replaced or touched them.
    exec("UPDATE playlist SET description = 'old', updated_at = 5 WHERE id = ?", id);
    struct Step {
        std::string input;
        std::string row;  // name|description|color_id|color_mode|icon_id
    };
    // The steps run on the same playlist and build on each other: each expected row is the
    // previous one plus the fields just given. A null description counts as not given and keeps
    // "old", whereas an empty string replaces it.
    const std::vector<Step> steps = {
        {R"({"description":null})", "Mix|old|violet|auto|music"},
        {R"({"name":" Renamed ","color_id":"sea","color_mode":"manual","icon_id":"star"})",
         "Renamed|old|sea|manual|star"},
        {R"({"description":""})", "Renamed||sea|manual|star"},
        {R"({})", "Renamed||sea|manual|star"},
    };
    for (const auto& step : steps) {
        EXPECT_TRUE(Succeeds(h.call("update_playlist", call_args(id, R"("input":)" + step.input)), "null"));
        EXPECT_EQ(sqlite_rows("SELECT name, description, color_id, color_mode, icon_id FROM playlist"),
                  std::vector<std::string>{step.row})
            << step.input;
    }
    // sqlite3 prints NULL and an empty string alike, so the rows above cannot tell them apart; the
    // query has to ask.
    EXPECT_EQ(sqlite_rows("SELECT description IS NOT NULL AND description = '', updated_at > 5 FROM playlist"),
              std::vector<std::string>{"1|1"});
}

TEST_F(PlaylistStoreTest, DeleteTakesEntriesPlaceholdersAndPinButLeavesTracks) {
    scan_generated_library();
    const auto id = new_playlist("Gone");
    ASSERT_TRUE(Succeeds(h.call("add_track_to_playlist", call_args(id, R"("trackId":)" +
                                                                        std::to_string(track_id("Between")))),
                         "null"));
    exec("INSERT INTO playlist_placeholder (playlist_id, position, title, source, added_at) VALUES (?, 1, 'x', 'm3u',"
         " 1)",
         id);
    exec("INSERT INTO sidebar_pin (playlist_id, pinned_at) VALUES (?, 1)", id);
    EXPECT_TRUE(Succeeds(h.call("delete_playlist", call_args(id)), "null"));
    // The four playlist tables must be empty, while the 10 scanned tracks, including the one that
    // was an entry, stay.
    EXPECT_EQ(sqlite_rows("SELECT (SELECT COUNT(*) FROM playlist), (SELECT COUNT(*) FROM playlist_track),"
                          " (SELECT COUNT(*) FROM playlist_placeholder), (SELECT COUNT(*) FROM sidebar_pin),"
                          " (SELECT COUNT(*) FROM track)"),
              std::vector<std::string>{"0|0|0|0|10"});
}

TEST_F(PlaylistStoreTest, CountsTakeAvailableTracksAndEveryPlaceholder) {
    scan_generated_library();
    const auto id = new_playlist("Counts");
    const auto a = track_id("Between"), b = track_id("Hit 2");
    ASSERT_TRUE(ok("add_tracks_to_playlist", call_args(id, R"("trackIds":[)" + std::to_string(a) + "," +
                                                                std::to_string(b) + "]")) == 2);
    // Fixed durations make the expected total independent of the generated files: 1500 + 2500 =
    // 4000.
    exec("UPDATE track SET duration_ms = 1500 WHERE id = ?", a);
    exec("UPDATE track SET duration_ms = 2500 WHERE id = ?", b);
    exec("INSERT INTO playlist_placeholder (playlist_id, position, title, source, added_at) VALUES (?, 2, 'x', 'csv',"
         " 1)",
         id);
    auto got = ok("get_playlist", call_args(id));
    EXPECT_EQ(got["track_count"], 2);
    EXPECT_EQ(got["total_duration_ms"], 4000);
    EXPECT_EQ(got["placeholder_count"], 1);

    // The entries stay in the playlist, but their tracks no longer count: both track figures fall
    // to 0 and the placeholder is still counted.
    exec("UPDATE track SET is_available = 0");
    got = ok("get_playlist", call_args(id));
    EXPECT_EQ(got["track_count"], 0);
    EXPECT_EQ(got["total_duration_ms"], 0);
    EXPECT_EQ(got["placeholder_count"], 1);
}

TEST_F(PlaylistStoreTest, CoverPathOnlyWhileTheFileIsThere) {
    const auto id = new_playlist("Covered");
    const std::string hash(64, 'a');
    exec("UPDATE playlist SET cover_hash = ? WHERE id = ?", hash, id);
    auto got = ok("get_playlist", call_args(id));
    // The hash is reported even without its file; only the path depends on the file being there.
    EXPECT_EQ(got["cover_hash"], hash);
    EXPECT_TRUE(got["cover_path"].is_null());

    std::filesystem::create_directories(metadata_artwork);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the next command looks for it.
    std::ofstream(metadata_artwork / (hash + ".jpg")) << "jpg";
    got = ok("get_playlist", call_args(id));
    EXPECT_EQ(got["cover_path"], (metadata_artwork / (hash + ".jpg")).string());
    EXPECT_EQ(ok("list_playlists")[0]["cover_path"], got["cover_path"]);
}

TEST_F(PlaylistStoreTest, ListOrdersByPositionThenMostRecentChange) {
    const auto first = new_playlist("First");
    const auto second = new_playlist("Second");
    const auto third = new_playlist("Third");
    // Explicit times replace the creation times, which may fall in the same millisecond. Third
    // gets the newest time but position 1, so it must still come last.
    exec("UPDATE playlist SET updated_at = 100 WHERE id = ?", first);
    exec("UPDATE playlist SET updated_at = 200 WHERE id = ?", second);
    exec("UPDATE playlist SET updated_at = 300, position = 1 WHERE id = ?", third);
    auto names = [&] {
        std::vector<std::string> out;
        const auto listed = ok("list_playlists");
        for (const auto& p : listed.elements()) out.push_back(test::as<std::string>(p["name"]));
        return out;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"Second", "First", "Third"}));
    // Any accepted update renews updated_at, even one that only changes the icon. First thereby
    // passes Second's 200, but cannot pass Third by position, nor does Third move up.
    ASSERT_TRUE(Succeeds(h.call("update_playlist", call_args(first, R"("input":{"icon_id":"x"})")), "null"));
    EXPECT_EQ(names(), (std::vector<std::string>{"First", "Second", "Third"}));
}

TEST_F(PlaylistStoreTest, SmartPlaylistsAreRenamedButNeverListedAsHoldingATrack) {
    scan_generated_library();
    const auto plain = new_playlist("Plain");
    const auto smart = new_playlist("Smart");
    exec("UPDATE playlist SET is_smart = 1, smart_rules = '{\"kind\":\"on_repeat\"}' WHERE id = ?", smart);
    const auto only_smart = track_id("Hit 3"), both = track_id("Hit 1");
    // The smart playlist holds Hit 3 and Hit 1, the plain one only Hit 1. Hit 3 must therefore
    // answer an empty list and Hit 1 the plain id alone.
    exec("INSERT INTO playlist_track (playlist_id, track_id, position, added_at) VALUES (?, ?, 0, 1), (?, ?, 1, 1),"
         " (?, ?, 0, 1)",
         smart, only_smart, smart, both, plain, both);
    EXPECT_TRUE(Succeeds(h.call("list_playlists_containing_track", R"({"trackId":)" + std::to_string(only_smart) + "}"),
                         "[]"));
    EXPECT_TRUE(Succeeds(h.call("list_playlists_containing_track", R"({"trackId":)" + std::to_string(both) + "}"),
                         "[" + std::to_string(plain) + "]"));
    EXPECT_TRUE(Succeeds(h.call("update_playlist", call_args(smart, R"("input":{"name":"Renamed"})")), "null"));
    // The rules come back as the stored text, so the rename has left them untouched.
    EXPECT_EQ(ok("get_playlist", call_args(smart))["smart_rules"], R"({"kind":"on_repeat"})");
}

TEST_F(PlaylistStoreTest, NoActiveProfile) {
    state::deactivate_profile(*state);
    // No playlist 1 was created, yet the answer names the missing profile: that check comes before
    // the lookup of the playlist.
    for (const char* command : {"list_playlists", "get_playlist", "delete_playlist"}) {
        EXPECT_TRUE(Fails(h.call(command, call_args(1)), R"("no profile is currently active")")) << command;
    }
}

}  // namespace
}  // namespace larkspin::test
