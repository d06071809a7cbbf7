// The release radar scan and list on a real profile against a loopback
// MusicBrainz and Cover Art Archive (the metadata stand-in answering from a
// plan), with the clock fixed so the 20-hour due rule and the 7-day cover retry
// are walked through by moving it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/commands/radar/radar_commands.hpp"
#include "app/profiles/lifecycle.hpp"
#include "app/scan/folder.hpp"
#include "app/state/activation.hpp"
#include "core/base/clock.hpp"
#include "core/http/test_network.hpp"
#include "core/text/percent.hpp"
#include "support/enrichment_app.hpp"
#include "support/png_fixture.hpp"

namespace larkspin::release_radar {
namespace {

using enrichment::test::EngineTest;

constexpr std::int64_t kNoonMar1 = 1772366400000;  // 2026-03-01T12:00:00Z: the window starts 2025-09-02
constexpr std::int64_t kHour = 3'600'000;
constexpr const char* kArtistOneId = "a1111111-1111-4111-8111-000000000001";
constexpr const char* kSearchPath = "/ws/2/release-group";
// Release groups as MusicBrainz names them; covers are asked for only by such ids.
constexpr const char* kNight = "b2222222-2222-4222-8222-000000000001";
constexpr const char* kCollab = "b2222222-2222-4222-8222-000000000002";
constexpr const char* kScanArgs = R"({"rescan":false,"playlistDescription":"New for you"})";

// Artist One holds the eight-track album "Night Drive" and likes one of them, so
// it leads; Artist Five (checked 21 hours ago) is due, Artist Four (19 hours
// ago) is not; "various ARTISTS" and a blank name are never followed.
constexpr const char* kRadarLibrary = R"SQL(
INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'Music', 1, 1);
INSERT INTO artist (id, name, canonical_name) VALUES (1, 'Artist One', 'artist one'), (2, 'various ARTISTS', 'various'),
  (3, '   ', 'blank'), (4, 'Artist Four', 'artist four'), (5, 'Artist Five', 'artist five');
INSERT INTO album (id, title, canonical_title, artist_id) VALUES (10, 'Night Drive', 'night drive', 1);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 8)
INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, album_id, disc_number,
  track_number, duration_ms, added_at, is_available)
  SELECT 100 + i, 1, '/m/' || i, 'h' || i, 1, 1, 'Night ' || i, 10, 1, i, 1000, 1, 1 FROM n;
INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, duration_ms, added_at,
  is_available) VALUES (200, 1, '/m/va', 'va', 1, 1, 'Comp', 1000, 1, 1), (300, 1, '/m/blank', 'bl', 1, 1, 'Blank', 1000, 1, 1),
  (400, 1, '/m/four', 'f4', 1, 1, 'Four', 1000, 1, 1), (500, 1, '/m/five', 'f5', 1, 1, 'Five', 1000, 1, 1);
INSERT INTO track_artist (track_id, artist_id) SELECT id, 1 FROM track WHERE album_id = 10;
INSERT INTO track_artist (track_id, artist_id) VALUES (200, 2), (300, 3), (400, 4), (500, 5);
INSERT INTO liked_track (track_id, liked_at) VALUES (101, 1);
)SQL";

std::string group(const std::string& id, const std::string& title, const std::string& date, const std::string& credits,
                  const std::string& type = "Album") {
    return R"({"id":")" + id + R"(","title":")" + title + R"(","first-release-date":")" + date +
           R"(","primary-type":")" + type + R"(","secondary-types":[],"artist-credit":)" + credits + "}";
}
std::string credit(const std::string& name, const std::string& artist_id = "", const std::string& join = "") {
    return R"({"name":")" + name + R"(","joinphrase":")" + join + R"(","artist":{"id":")" + artist_id +
           R"(","name":")" + name + R"("}})";
}
std::string groups(const std::vector<std::string>& list) {
    std::string body = R"({"release-groups":[)";
    for (std::size_t i = 0; i < list.size(); ++i) body += (i ? "," : "") + list[i];
    return body + "]}";
}

// What MusicBrainz answers for Artist One: the album it owns (in a deluxe
// edition, credited with its id), a collaboration found by the featuring rule,
// a group whose id is not a MusicBrainz one, an old album and somebody else's record.
std::string artist_one_answer(const std::string& night_title = "Night Drive (Deluxe Edition)") {
    return groups({group(kNight, night_title, "2026-02-20", "[" + credit("Artist One", kArtistOneId) + "]"),
                   group(kCollab, "Together", "2026", "[" + credit("Artist One feat. Guest") + "]", "Single"),
                   group("not-an-id", "Odd", "2026-02-05", "[" + credit("Artist One") + "]", "Single"),
                   group("rg-old", "Old Days", "2025-09-01", "[" + credit("Artist One", kArtistOneId) + "]"),
                   group("rg-other", "Not Ours", "2026-02-01", "[" + credit("Somebody Else", "x") + "]")});
}

class ReleaseRadarCommandsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (HasFatalFailure()) return;
        commands::register_release_radar_commands(table);
        commands::register_release_radar_playlist_commands(table);
        http::TestNetwork network;
        network.allow_loopback = true;  // the covers come from the stand-in on 127.0.0.1
        seam.emplace(std::move(network));
        for (const auto& statement : split_statements(kRadarLibrary)) put(statement);
        put("INSERT INTO release_radar_artist (artist_id, checked_at) VALUES (4, ?), (5, ?)", kNoonMar1 - 19 * kHour,
            kNoonMar1 - 21 * kHour);
    }
    void TearDown() override {
        seam.reset();
        EngineTest::TearDown();
    }

    static std::vector<std::string> split_statements(const std::string& script) {
        std::vector<std::string> out;
        std::size_t start = 0;
        for (std::size_t at; (at = script.find(";\n", start)) != std::string::npos; start = at + 2)
            out.push_back(script.substr(start, at - start));
        return out;
    }

    // More answers of the release-group search, in order, and the archive's
    // covers. The stand-in counts a path's requests across plans, so every plan
    // repeats the answers already given.
    void plan(const std::vector<std::string>& searches, const std::string& covers = "") {
        searches_.insert(searches_.end(), searches.begin(), searches.end());
        std::string json = "{\"" + std::string(kSearchPath) + "\":[";
        for (std::size_t i = 0; i < searches_.size(); ++i) json += (i ? "," : "") + searches_[i];
        json += "]";
        if (!covers.empty()) json += "," + covers;
        peer.plan(json + "}");
    }
    static std::string ok(const std::string& body) { return enrichment::test::answer(body); }
    std::string night_cover() const {
        return "\"/release-group/" + std::string(kNight) + R"(/front-250":[{"hex":")" +
               hex(test::solid_png(4, 4, {200, 10, 10})) + R"("}])";
    }
    static std::string hex(const std::string& bytes) {
        static constexpr char digits[] = "0123456789abcdef";
        std::string out;
        for (const unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
        return out;
    }
    void point_archive_at_peer() {
        app->state->try_get<enrichment::engine::ServiceEndpoints>()->archive_root = peer.base();
    }

    std::size_t cover_requests(const std::string& id) const {
        return requests_starting("GET /release-group/" + id + "/front-250");
    }

    // The decoded "query" parameter of every search sent so far.
    std::vector<std::string> search_queries() const {
        std::vector<std::string> out;
        for (const auto& line : peer.request_lines()) {
            if (!line.starts_with(std::string("GET ") + kSearchPath + "?")) continue;
            const auto from = line.find("query=") + 6;
            out.push_back(text::form_decode(line.substr(from, line.find('&', from) - from)));
        }
        return out;
    }

    // Starts a command without waiting for its answer.
    std::future<Answer> start(const std::string& name, const std::string& args) {
        auto promise = std::make_shared<std::promise<Answer>>();
        auto answered = promise->get_future();
        table.find(name)->handler(framework::CommandCall{
            name, args, app,
            framework::ReplyHandle([promise](framework::Reply r) { promise->set_value({r.ok, std::move(r.json)}); }),
            "main"});
        return answered;
    }
    static Answer wait(std::future<Answer>& answer) {
        if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "no answer";
            return {};
        }
        return answer.get();
    }

    clock::ScopedTestClock clock_{kNoonMar1};
    std::vector<std::string> searches_;
    std::optional<http::ScopedTestNetwork> seam;
};

TEST_F(ReleaseRadarCommandsTest, ScanStoresDueArtistsLearnsTheIdFetchesCoversOnceAndRebuildsThePlaylist) {
    point_archive_at_peer();
    plan({ok(artist_one_answer()), ok(groups({}))}, night_cover());
    const auto first = call("release_radar_scan", kScanArgs);
    ASSERT_TRUE(first.ok) << first.json;
    EXPECT_EQ(first.json, R"({"outcome":"done","checked":2,"due":2})");

    // Heaviest first; the name is asked for while no id is known.
    EXPECT_EQ(search_queries(), (std::vector<std::string>{
                                    R"(artist:"Artist One" AND firstreleasedate:[2025-09-02 TO *])",
                                    R"(artist:"Artist Five" AND firstreleasedate:[2025-09-02 TO *])"}));
    const auto searches = peer.requests();
    ASSERT_FALSE(searches.empty());
    EXPECT_NE(searches[0].dump().find(R"("accept":"application/json")"), std::string::npos);
    EXPECT_NE(searches[0].dump().find("&fmt=json&limit=50"), std::string::npos);

    const std::string now = std::to_string(kNoonMar1);
    EXPECT_EQ(sql("SELECT artist_id, mbid, checked_at FROM release_radar_artist ORDER BY artist_id"),
              "1|" + std::string(kArtistOneId) + "|" + now + "\n4||" + std::to_string(kNoonMar1 - 19 * kHour) +
                  "\n5||" + now + "\n");
    EXPECT_EQ(sql("SELECT id, artist_id, title, artist_credit, first_release_date, primary_type,"
                  " cover_hash IS NOT NULL, cover_checked_at, discovered_at FROM release_radar_release ORDER BY id"),
              std::string(kNight) + "|1|Night Drive (Deluxe Edition)|Artist One|2026-02-20|Album|1|" + now + "|" +
                  now + "\n" + kCollab + "|1|Together|Artist One feat. Guest|2026|Single|0|" + now + "|" + now +
                  "\nnot-an-id|1|Odd|Artist One|2026-02-05|Single|0|" + now + "|" + now + "\n");
    EXPECT_EQ(cover_requests(kNight), 1u);
    EXPECT_EQ(cover_requests(kCollab), 1u);
    EXPECT_EQ(cover_requests("not-an-id"), 0u);  // marked as asked, never sent
    const auto hash = sql("SELECT cover_hash FROM release_radar_release WHERE id = '" + std::string(kNight) + "'");

    EXPECT_TRUE(std::filesystem::exists(state->paths().metadata_artwork_dir() / (hash.substr(0, hash.size() - 1) + ".jpg")));

    EXPECT_EQ(events_named("release-radar:changed"),
              (std::vector<std::string>{R"(release-radar:changed {"checked":1,"due":2,"running":true})",
                                        R"(release-radar:changed {"checked":2,"due":2,"running":true})",
                                        R"(release-radar:changed {"checked":2,"due":2,"running":false})"}));
    const auto playlist = sql("SELECT id FROM playlist WHERE smart_rules LIKE '%release_radar%'");
    ASSERT_FALSE(playlist.empty());
    EXPECT_EQ(events_named("playlist:changed"),
              std::vector<std::string>{"playlist:changed " + playlist.substr(0, playlist.size() - 1)});
    // Five tracks of the owned album, in album order.
    EXPECT_EQ(sql("SELECT group_concat(track_id) FROM (SELECT track_id FROM playlist_track ORDER BY position)"),
              "101,102,103,104,105\n");

    // An hour later nobody is due: nothing is asked.
    take_events();
    const auto requests_before = peer.request_count();
    clock_.advance(kHour);
    const auto quiet = call("release_radar_scan", kScanArgs);
    EXPECT_EQ(quiet.json, R"({"outcome":"done","checked":0,"due":0})");
    EXPECT_EQ(peer.request_count(), requests_before);

    // 21 hours after the first scan all three are due; Artist One goes by its
    // learnt id. The renamed group keeps its discovery time and cover; the
    // collaboration's missing cover is not asked for again within 7 days.
    clock_.advance(20 * kHour);
    plan({ok(artist_one_answer("Night Drive")), ok(groups({})), ok(groups({}))}, night_cover());
    const auto again = call("release_radar_scan", kScanArgs);
    EXPECT_EQ(again.json, R"({"outcome":"done","checked":3,"due":3})");
    EXPECT_EQ(search_queries().at(2), "arid:" + std::string(kArtistOneId) + " AND firstreleasedate:[2025-09-03 TO *]");
    EXPECT_EQ(sql("SELECT title, discovered_at, cover_hash FROM release_radar_release WHERE id = '" + std::string(kNight) + "'"),
              "Night Drive|" + now + "|" + hash);
    EXPECT_EQ(cover_requests(kCollab), 1u);

    // A rescan 8 days on asks everybody, and for the missing cover once more.
    clock_.advance(8 * 24 * kHour);
    plan({ok(artist_one_answer()), ok(groups({})), ok(groups({}))}, night_cover());
    const auto rescan = call("release_radar_scan", R"({"rescan":true,"playlistDescription":"New"})");
    EXPECT_EQ(rescan.json, R"({"outcome":"done","checked":3,"due":3})");
    EXPECT_EQ(search_queries().at(5), R"(artist:"Artist One" AND firstreleasedate:[2025-09-11 TO *])");
    EXPECT_EQ(cover_requests(kCollab), 2u);
    EXPECT_EQ(cover_requests(kNight), 1u);
}

TEST_F(ReleaseRadarCommandsTest, OfflineAnswersAtOnceWithoutRequestsOrEvents) {
    offline::set_offline(true);
    const auto answer = call("release_radar_scan", kScanArgs);
    EXPECT_EQ(answer.json, R"({"outcome":"offline","checked":0,"due":0})");
    EXPECT_EQ(peer.request_count(), 0u);
    EXPECT_TRUE(events_named("release-radar:changed").empty());
}

TEST_F(ReleaseRadarCommandsTest, SlowDownWaitsAtLeastThreeSecondsAndASecondOneEndsTheScanRateLimited) {
    // Only the scan's pauses count and move the clock: its thread is the one that
    // sleeps out the first slow-down in 500 ms steps. Another thread of the test's
    // program may pause meanwhile (a write retried on a busy database, under load).
    std::mutex pausing;
    std::optional<std::thread::id> scan_thread;
    std::vector<std::int64_t> pauses;
    const clock::ScopedTestSleep sleep([&](std::chrono::milliseconds d) {
        const std::lock_guard lock(pausing);
        if (!scan_thread && d == std::chrono::milliseconds(500)) scan_thread = std::this_thread::get_id();
        if (scan_thread != std::this_thread::get_id()) return;
        pauses.push_back(d.count());
        clock_.advance(d.count());
    });
    const std::string slow_one = R"({"status":503,"headers":[["Retry-After","1"]],"body":"{}"})";
    const std::string slow = R"({"status":429,"body":"{}"})";
    plan({slow_one, ok(groups({})), slow, slow});
    const auto answer = call("release_radar_scan", kScanArgs);
    EXPECT_EQ(answer.json, R"({"outcome":"rate_limited","checked":1,"due":2})");
    // Retry-After 1 is raised to 3 s; no header waits 5 s; both in 500 ms steps.
    EXPECT_EQ(pauses, (std::vector<std::int64_t>{500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500,
                                                 500, 500}));
    EXPECT_EQ(sql("SELECT artist_id, checked_at FROM release_radar_artist ORDER BY artist_id"),
              "1|" + std::to_string(kNoonMar1 + 3000) + "\n4|" + std::to_string(kNoonMar1 - 19 * kHour) + "\n5|" +
                  std::to_string(kNoonMar1 - 21 * kHour) + "\n");
    // The playlist is rebuilt all the same (nothing is owned: none remains).
    EXPECT_EQ(events_named("playlist:changed"), std::vector<std::string>{"playlist:changed null"});
}

TEST_F(ReleaseRadarCommandsTest, OnlyThreeTransportFailuresInARowEndTheScanFailed) {
    for (int i = 0; i < 4; ++i) {
        const std::string id = std::to_string(600 + i);
        put("INSERT INTO artist (id, name, canonical_name) VALUES (?, ?, ?)", 6 + i, "Extra " + id, "extra " + id);
        put("INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, duration_ms,"
            " added_at, is_available) VALUES (?, 1, ?, ?, 1, 1, 'x', 1000, 1, 1)",
            600 + i, "/m/" + id, "x" + id);
        put("INSERT INTO track_artist (track_id, artist_id) VALUES (?, ?)", 600 + i, 6 + i);
    }
    // A body cut short is a transport failure; a 500 is not, and restarts the count.
    const std::string cut = R"({"body":"{}","length":500})";
    plan({cut, cut, R"({"status":500,"body":"{}"})", cut, cut, cut});
    const auto answer = call("release_radar_scan", kScanArgs);
    EXPECT_EQ(answer.json, R"({"outcome":"failed","checked":0,"due":6})");
    EXPECT_EQ(search_queries().size(), 6u);
    // Failed lookups leave the artists due.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM release_radar_artist"), "2\n");
}

// A 2xx body without the group list is no search answer: a failed lookup, so
// the artists stay due rather than being marked as checked with no releases.
TEST_F(ReleaseRadarCommandsTest, AnAnswerWithoutItsGroupListLeavesTheArtistsDue) {
    const auto five_checked = sql("SELECT checked_at FROM release_radar_artist WHERE artist_id = 5");
    plan({ok("{}"), ok(R"({"count":0,"offset":0})")});
    const auto answer = call("release_radar_scan", kScanArgs);
    EXPECT_EQ(answer.json, R"({"outcome":"done","checked":0,"due":2})");
    EXPECT_EQ(search_queries().size(), 2u);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM release_radar_artist"), "2\n");
    EXPECT_EQ(sql("SELECT checked_at FROM release_radar_artist WHERE artist_id = 5"), five_checked);
}

TEST_F(ReleaseRadarCommandsTest, ASecondScanIsRefusedWhileOneRunsAndCancellingInTheScanWaitRebuildsNothing) {
    auto folder_scan = std::make_optional<scan::folder::ScanInFlight>();
    auto first = start("release_radar_scan", kScanArgs);
    auto* registry = app->state->try_get<TaskRegistry>().get();
    ASSERT_TRUE(test::wait_until([&] { return !registry->snapshot().empty(); }));
    const auto second = call("release_radar_scan", kScanArgs);
    EXPECT_FALSE(second.ok);
    EXPECT_NE(second.json.find("release radar scan already running"), std::string::npos) << second.json;

    ASSERT_TRUE(registry->cancel(registry->snapshot().front().id));
    const auto answer = wait(first);
    EXPECT_EQ(answer.json, R"({"outcome":"cancelled","checked":0,"due":0})");
    EXPECT_EQ(peer.request_count(), 0u);
    EXPECT_TRUE(events_named("playlist:changed").empty());
    EXPECT_EQ(events_named("release-radar:changed"),
              std::vector<std::string>{R"(release-radar:changed {"checked":0,"due":0,"running":false})"});
    folder_scan.reset();

    // Once it ended, a new scan runs.
    plan({ok(groups({})), ok(groups({}))});
    EXPECT_EQ(call("release_radar_scan", kScanArgs).json, R"({"outcome":"done","checked":2,"due":2})");
}

TEST_F(ReleaseRadarCommandsTest, AnotherProfileBecomingActiveEndsTheScanWithoutARebuild) {
    // The first answer is held until the other profile is active; the switch then
    // waits for the scan to let go of the profile it had.
    plan({R"({"hold_until":"switched","body":"{\"release-groups\":[]}"})"});
    auto running = start("release_radar_scan", kScanArgs);
    ASSERT_TRUE(test::wait_until([&] { return peer.request_count() == 1; }));
    auto other = profiles::create_profile(*state, CreateProfileInput{"Other", std::nullopt, std::nullopt});
    ASSERT_TRUE(other) << other.error().to_string();
    std::thread gate([&] {
        EXPECT_TRUE(test::wait_until([&] {
            const auto active = state->active_profile();
            return active && active->second == other->id;
        }));
        peer.open_gate("switched");
    });
    EXPECT_TRUE(state::activate_profile(*state, other->id));
    gate.join();
    const auto answer = wait(running);
    EXPECT_EQ(answer.json, R"({"outcome":"profile_changed","checked":0,"due":2})");
    EXPECT_TRUE(events_named("playlist:changed").empty());
    EXPECT_EQ(peer.request_count(), 1u);
}

// The interface's own rebuild starts only once no folder scan runs, answers the
// playlist's id and announces it; with no recent release owned any more it
// removes the playlist, answers null and announces null.
TEST_F(ReleaseRadarCommandsTest, RefreshPlaylistWaitsForFolderScansThenAnswersAndAnnouncesThePlaylist) {
    put("INSERT INTO release_radar_release (id, artist_id, title, artist_credit, first_release_date, primary_type,"
        " discovered_at) VALUES (?, 1, 'Night Drive', 'Artist One', '2026-02-20', 'Album', 1)",
        std::string(kNight));
    auto folder_scan = std::make_optional<scan::folder::ScanInFlight>();
    auto pending = start("release_radar_refresh_playlist", R"({"playlistDescription":"Fresh from your artists"})");
    // Longer than one look at the running scans: nothing is read or written meanwhile.
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(1200)), std::future_status::timeout);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM playlist"), "0\n");
    folder_scan.reset();
    const auto answer = wait(pending);
    ASSERT_TRUE(answer.ok) << answer.json;
    const auto id = sql("SELECT id FROM playlist WHERE smart_rules LIKE '%\"kind\":\"release_radar\"%'");
    ASSERT_EQ(answer.json + "\n", id);
    EXPECT_EQ(sql("SELECT name || '|' || description FROM playlist"), "Release Radar|Fresh from your artists\n");
    EXPECT_EQ(sql("SELECT group_concat(track_id) FROM (SELECT track_id FROM playlist_track ORDER BY position)"),
              "101,102,103,104,105\n");
    EXPECT_EQ(events_named("playlist:changed"), std::vector<std::string>{"playlist:changed " + answer.json});

    take_events();
    put("DELETE FROM release_radar_release");
    const auto gone = call("release_radar_refresh_playlist", R"({"playlistDescription":"Fresh"})");
    ASSERT_TRUE(gone.ok) << gone.json;
    EXPECT_EQ(gone.json, "null");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM playlist"), "0\n");
    EXPECT_EQ(events_named("playlist:changed"), std::vector<std::string>{"playlist:changed null"});

    EXPECT_FALSE(call("release_radar_refresh_playlist", "{}").ok);
}

TEST_F(ReleaseRadarCommandsTest, ListShowsTheLast180DaysByPaddedDateWithOwnershipAndTheRadarState) {
    put("INSERT INTO release_radar_release (id, artist_id, title, artist_credit, first_release_date, primary_type,"
        " secondary_types, cover_hash, discovered_at) VALUES"
        " ('rg-night', 1, 'Night Drive (Deluxe)', 'Artist One', '2026-02', 'Album', 'Compilation; Live', 'gone', 7),"
        " ('rg-b', 5, 'b side', 'Artist Five', '2026-02-01', NULL, NULL, NULL, 8),"
        " ('rg-a', 5, 'A Side', 'Artist Five', '2026-02-01', 'EP', NULL, NULL, 9),"
        " ('rg-year', 5, 'This Year', 'Artist Five', '2026', 'Album', NULL, NULL, 10),"
        " ('rg-edge', 5, 'Edge', 'Artist Five', '2025-09-02', 'Album', NULL, NULL, 11),"
        " ('rg-month', 5, 'Month', 'Artist Five', '2025-09', 'Album', NULL, NULL, 12),"
        " ('rg-lastyear', 5, 'Last Year', 'Artist Five', '2025', 'Album', NULL, NULL, 13)");
    const auto answer = call("release_radar_list");
    ASSERT_TRUE(answer.ok) << answer.json;
    const std::string page = "https://musicbrainz.org/release-group/";
    const std::string tail =
        R"("followed":3,"checked":2,"due":2,"last_checked_at":)" + std::to_string(kNoonMar1 - 19 * kHour) +
        R"(,"scanning":false,"playlist_id":null})";
    const auto five = [&](const std::string& id, const std::string& title, const std::string& date,
                          const std::string& type, int discovered) {
        return R"({"id":")" + id + R"(","title":")" + title +
               R"(","artist_id":5,"artist_name":"Artist Five","artist_credit":"Artist Five","first_release_date":")" +
               date + R"(","primary_type":)" + type + R"(,"secondary_types":[],"cover_path":null,"musicbrainz_url":")" +
               page + id + R"(","track_ids":[],"matched_by":null,"discovered_at":)" + std::to_string(discovered) + "}";
    };
    // Same padded day: by title whatever its case, so A Side, b side, Night Drive.
    EXPECT_EQ(answer.json,
              R"({"releases":[)" + five("rg-a", "A Side", "2026-02-01", R"("EP")", 9) + "," +
                  five("rg-b", "b side", "2026-02-01", "null", 8) + "," +
                  R"j({"id":"rg-night","title":"Night Drive (Deluxe)","artist_id":1,"artist_name":"Artist One",)j"
                  R"("artist_credit":"Artist One","first_release_date":"2026-02","primary_type":"Album",)"
                  R"("secondary_types":["Compilation","Live"],"cover_path":null,"musicbrainz_url":")" + page +
                  R"(rg-night","track_ids":[101,102,103,104,105,106,107,108],"matched_by":"album","discovered_at":7},)" +
                  five("rg-year", "This Year", "2026", R"("Album")", 10) + "," +
                  five("rg-edge", "Edge", "2025-09-02", R"("Album")", 11) + "]," + tail);
}

}  // namespace
}  // namespace larkspin::release_radar
