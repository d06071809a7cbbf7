// The background pass on a scanned library of ffmpeg-made files (mutagen tags
// one album with its release id) against a loopback MusicBrainz and Cover Art
// Archive: the decisions, the fills of empty values only, the archive cover,
// the artist proposals, the events, the exact undo, the failure streak and the
// engine's one-pass-at-a-time rule.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

#include "app/enrichment/engine_flags.hpp"
#include "app/enrichment/pass_task.hpp"
#include "app/scan/folder.hpp"
#include "support/enrichment_app.hpp"
#include "support/audio_fixture.hpp"
#include "support/fixture_cache.hpp"
#include "support/held_pool.hpp"

namespace larkspin::enrichment::test {
namespace {

const std::string kBlueRelease = mbid(1);
const std::string kQuietRelease = mbid(2);
const std::string kAliceId = mbid(3);
const std::string kBobId = mbid(4);
// A few bytes with the JPEG signature: the archive's "image".
constexpr std::string_view kJpegHex = "ffd8ffe000104a46494600010100000100010000ffd9";

std::string library_script() {
    return R"PY(
import os, subprocess
from mutagen.flac import FLAC

def ff(out, freq, title, artist, album, track, *extra):
    subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i',
                    'sine=frequency=%d:duration=1:sample_rate=44100' % freq, '-ac', '1', '-map_metadata', '-1',
                    '-fflags', '+bitexact', '-flags:a', '+bitexact', '-metadata', 'title=' + title,
                    '-metadata', 'artist=' + artist, '-metadata', 'album=' + album, '-metadata', 'track=%d' % track,
                    *extra, out], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

for d in ('Blue', 'Quiet', 'Lost'):
    os.makedirs(d, exist_ok=True)
ff('Blue/01.flac', 330, 'Moment', 'Alice', 'Blue Train', 1, '-metadata', 'date=1999')
ff('Blue/02.flac', 440, 'Locomotion', 'Alice', 'Blue Train', 2)
ff('Quiet/01.flac', 550, 'Dawn', 'Bob', 'Quiet Hours', 1)
ff('Quiet/02.flac', 660, 'Dusk', 'Bob', 'Quiet Hours', 2)
ff('Lost/01.flac', 770, 'Hiss', 'Carol', 'Lost Tapes', 1)
tagged = FLAC('Blue/01.flac')
tagged['MUSICBRAINZ_ALBUMID'] = ')PY" + kBlueRelease +
           R"PY('.upper()
tagged.save()
)PY";
}

std::filesystem::path library_fixture() {
    static const std::string script = library_script();
    static const auto made = larkspin::test::python_fixture("enrichment-library", script);
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : std::filesystem::path{};
}

// The lines of `dump` that `other` lacks, except those starting with one of `ignored`.
std::string lines_not_in(const std::string& dump, const std::string& other, std::vector<std::string> ignored) {
    std::set<std::string> theirs;
    std::istringstream in_other(other);
    for (std::string line; std::getline(in_other, line);) theirs.insert(line);
    std::string out;
    std::istringstream in(dump);
    for (std::string line; std::getline(in, line);) {
        bool skip = theirs.contains(line);
        for (const auto& prefix : ignored) skip = skip || line.starts_with(prefix);
        if (!skip) out += line + "\n";
    }
    return out;
}

class PassTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (HasFatalFailure()) return;
        setting("enrichment.enabled", "1");
    }

    void scan_library() {
        std::filesystem::copy(library_fixture(), music.path(), std::filesystem::copy_options::recursive);
        put("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'Music', 1, 1)");
        put("INSERT INTO library_folder (id, library_id, path) VALUES (1, 1, ?)", music.path().string());
        auto pool = state->profile_pool();
        ASSERT_TRUE(pool);
        auto scanned = scan::folder::scan_one_folder(**pool, artwork_dir(), 1, nullptr, false);
        ASSERT_TRUE(scanned) << scanned.error().to_string();
        ASSERT_EQ(sql("SELECT COUNT(*) FROM track"), "5\n");
    }

    void plan_services() {
        const std::string search =
            R"({"releases":[{"id":")" + kQuietRelease +
            R"(","title":"Quiet Hours","track-count":2,"artist-credit":[{"name":"Bob","artist":{"id":")" + kBobId +
            R"(","name":"Bob"}}]}]})";
        const std::string artists = R"({"artists":[{"id":")" + kBobId + R"(","name":"Bob","score":90}]})";
        peer.plan("{\"/ws/2/release/" + kBlueRelease + "\": [" +
                  answer(release_json(kBlueRelease, "Blue Train", "Alice", kAliceId, {"Moment", "Locomotion"})) +
                  "], \"/ws/2/release/" + kQuietRelease + "\": [" +
                  answer(release_json(kQuietRelease, "Quiet Hours", "Bob", kBobId, {"Dawn", "Evening Song"})) +
                  "], \"/ws/2/release\": [" + answer(search) + "], \"/ws/2/artist\": [" + answer(artists) +
                  "], \"/release/" + kBlueRelease + "/front-500\": [{\"hex\": \"" + std::string(kJpegHex) + "\"}]}");
    }

    // `count` albums of one track each ("Record 1", ...) in library 1, and a
    // search that answers each with one hit that matches nothing: one search per
    // album, no lookup.
    void albums_nothing_matches(int count) {
        put("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'L', 1, 1)");
        for (int album = 1; album <= count; ++album) {
            put("INSERT INTO album (id, title, canonical_title, pinyin) VALUES (?, ?, ?, '')", album,
                "Record " + std::to_string(album), "record " + std::to_string(album));
            put("INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, album_id,"
                " duration_ms, added_at, is_available, pinyin) VALUES (?, 1, ?, 'h', 1, 1, 'T', ?, 1000, 1, 1, '')",
                album, "/nowhere/" + std::to_string(album) + ".flac", album);
        }
        peer.plan(R"({"/ws/2/release": [{"body": "{\"releases\": [{\"id\": \"x\", \"title\": \"Zzz\"}]}"}]})");
    }

    larkspin::test::TempDir music;
};

TEST_F(PassTest, OnePassDecidesEveryAlbumAndArtistAndFillsOnlyWhatIsEmpty) {
    scan_library();
    plan_services();
    const std::string before = sql(".dump");
    engine::pass_task(*app);

    EXPECT_EQ(sql("SELECT al.title, m.status FROM musicbrainz_album m JOIN album al ON al.id = m.album_id"
                  " ORDER BY al.title"),
              "Blue Train|applied\nLost Tapes|no_match\nQuiet Hours|review\n");
    // Artists are only ever proposed: Alice by the applied album's credit, Bob by the search.
    EXPECT_EQ(sql("SELECT a.name, m.status, m.artist_mbid FROM musicbrainz_artist m JOIN artist a ON a.id = m.artist_id"
                  " ORDER BY a.name"),
              "Alice|review|" + kAliceId + "\nBob|review|" + kBobId + "\nCarol|no_match|\n");
    // The tagged upper-case id was looked up in lower case, without a search for its album.
    EXPECT_EQ(requests_starting("GET /ws/2/release/" + kBlueRelease), 1u);
    // The year a file gave stays; the empty one is filled; only the applied album is filled.
    EXPECT_EQ(sql("SELECT t.title, t.year FROM track t ORDER BY t.title"),
              "Dawn|\nDusk|\nHiss|\nLocomotion|1957\nMoment|1999\n");
    EXPECT_EQ(sql("SELECT t.title, g.name FROM track_genre tg JOIN track t ON t.id = tg.track_id"
                  " JOIN genre g ON g.id = tg.genre_id ORDER BY t.title"),
              "Locomotion|Hard Bop\nMoment|Hard Bop\n");

    // The archive's image, stored under its BLAKE3 hash and linked to the album.
    const auto image = larkspin::test::TempDir();
    {
        std::ofstream out(image.path() / "front.jpg", std::ios::binary);
        for (std::size_t i = 0; i < kJpegHex.size(); i += 2)
            out.put(char(std::stoi(std::string(kJpegHex.substr(i, 2)), nullptr, 16)));
    }
    const std::string hash =
        larkspin::test::tool_output({"b3sum", "--no-names", (image.path() / "front.jpg").string()}).substr(0, 64);
    EXPECT_EQ(sql("SELECT title, artwork_source, (SELECT hash FROM artwork WHERE id = album.artwork_id) FROM album"
                  " WHERE artwork_id IS NOT NULL"),
              "Blue Train|coverartarchive|" + hash + "\n");
    EXPECT_TRUE(std::filesystem::exists(artwork_dir() / (hash + ".jpg")));

    // One "library:rescanned" at the end (less than a minute passed), and one
    // "enrichment:changed" per album and artist looked up plus the pass's end.
    EXPECT_EQ(events_named("library:rescanned").size(), 1u);
    EXPECT_EQ(events_named("enrichment:changed").size(), 3u + 2u + 1u);

    // Forgetting every decision takes back exactly what the pass wrote (the
    // downloaded artwork row stays for the file that is still there).
    for (const int album : {1, 2, 3}) EXPECT_TRUE(call("enrichment_forget_album", R"({"albumId":)" + std::to_string(album) + "}").ok);
    for (const int artist : {1, 2, 3})
        EXPECT_TRUE(call("enrichment_forget_artist", R"({"artistId":)" + std::to_string(artist) + "}").ok);
    // (An engine-made genre row stays unused, like the scanner's own.)
    EXPECT_EQ(lines_not_in(sql(".dump"), before, {"INSERT INTO artwork ", "INSERT INTO genre "}), "");
    EXPECT_EQ(lines_not_in(before, sql(".dump"), {}), "");
}

TEST_F(PassTest, FiveFailuresInARowEndTheAlbumPhaseAndLeaveTheArtistsOut) {
    put_six_albums_of_one_artist();
    peer.plan(R"({"/ws/2/release": [{"status": 500, "body": "{}"}]})");
    engine::pass_task(*app);
    EXPECT_EQ(requests_starting("GET /ws/2/release?"), 5u);
    EXPECT_EQ(requests_starting("GET /ws/2/artist"), 0u);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM musicbrainz_album"), "0\n");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM musicbrainz_artist"), "0\n");

    // Four failures, a success, four failures: the phase goes on to the end.
    larkspin::test::TempDir fresh_dir;
    larkspin::test::MetadataPeer fresh{fresh_dir.path()};
    app->state->try_get<engine::ServiceEndpoints>()->musicbrainz_root = fresh.base();
    fresh.plan(R"({"/ws/2/release": [{"status": 500}, {"status": 500}, {"status": 500}, {"status": 500},)"
               R"( {"body": "{\"releases\": [{\"id\": \"x\", \"title\": \"Zzz\"}]}"}, {"status": 500}]})");
    engine::pass_task(*app);
    EXPECT_EQ(sql("SELECT album_id, status FROM musicbrainz_album"), "5|no_match\n");
}

TEST_F(PassTest, RunsDuringAPassGiveOneFollowUpAndACancelGivesNone) {
    albums_nothing_matches(2);
    {
        // The pass's first write waits for the folder scan; meanwhile three runs
        // are asked for.
        std::optional<scan::folder::ScanInFlight> scan(std::in_place);
        EXPECT_TRUE(call("enrichment_run").ok);
        ASSERT_TRUE(larkspin::test::wait_until([&] { return requests_starting("GET /ws/2/release?") == 1; }));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(call("enrichment_run").json, "null");
        EXPECT_EQ(call("enrichment_status").json.substr(0, 15), R"({"running":true)");
    }
    // The pass, then exactly one follow-up (which finds nothing left to do).
    ASSERT_TRUE(larkspin::test::wait_until([&] { return events_named("enrichment:changed").size() >= 2u + 2u; }));
    ASSERT_TRUE(larkspin::test::wait_until([] { return !engine::is_running(); }));
    // Nothing is left in the queue to start a second one.
    EXPECT_TRUE(larkspin::test::pool_drained(*app->runtime, kBlockingThreads));
    EXPECT_FALSE(engine::is_running());
    EXPECT_EQ(events_named("enrichment:changed").size(), 2u + 2u);
    EXPECT_EQ(requests_starting("GET /ws/2/release?"), 2u);

    // A cancel while a follow-up is wanted: the pass stops at its next album and
    // nothing follows.
    put("DELETE FROM musicbrainz_album");
    take_events();
    {
        std::optional<scan::folder::ScanInFlight> scan(std::in_place);
        EXPECT_TRUE(call("enrichment_run").ok);
        ASSERT_TRUE(larkspin::test::wait_until([&] { return requests_starting("GET /ws/2/release?") == 3; }));
        EXPECT_TRUE(call("enrichment_run").ok);
        EXPECT_EQ(call("enrichment_cancel").json, "true");
        ASSERT_TRUE(larkspin::test::wait_until([] { return !engine::is_running(); }));
    }
    EXPECT_EQ(requests_starting("GET /ws/2/release?"), 3u);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM musicbrainz_album"), "1\n");
    EXPECT_EQ(call("enrichment_cancel").json, "false");
}

TEST_F(PassTest, ARunAskedForWhileTheSwitchIsOffMarksNoFollowUp) {
    albums_nothing_matches(2);
    {
        std::optional<scan::folder::ScanInFlight> scan(std::in_place);
        EXPECT_TRUE(call("enrichment_run").ok);
        ASSERT_TRUE(larkspin::test::wait_until([&] { return requests_starting("GET /ws/2/release?") == 1; }));
        setting("enrichment.enabled", "0");
        EXPECT_EQ(call("enrichment_run").json, "null");
        // Switched on again before the running pass ends: the dropped request
        // must not come back as its follow-up.
        setting("enrichment.enabled", "1");
    }
    ASSERT_TRUE(larkspin::test::wait_until([] { return !engine::is_running(); }));
    EXPECT_TRUE(larkspin::test::pool_drained(*app->runtime, kBlockingThreads));
    EXPECT_FALSE(engine::is_running());
    // One per album and one at the end of the only pass.
    EXPECT_EQ(events_named("enrichment:changed").size(), 2u + 1u);
    EXPECT_EQ(requests_starting("GET /ws/2/release?"), 2u);
}

TEST_F(PassTest, AStopReachesEveryPassAskedForBeforeIt) {
    albums_nothing_matches(2);

    // Asked for while no pool thread is free: the pass is running from the
    // request on, so the stop that comes before a thread takes it ends it before
    // its first album.
    {
        larkspin::test::HeldPool held(*app->runtime, kBlockingThreads);
        ASSERT_TRUE(held.held());
        EXPECT_TRUE(call("enrichment_run").ok);
        EXPECT_TRUE(call("enrichment_run").ok);
        EXPECT_TRUE(engine::is_running());
        EXPECT_EQ(call("enrichment_cancel").json, "true");
    }
    ASSERT_TRUE(larkspin::test::wait_until([&] { return !events_named("enrichment:changed").empty(); }));
    EXPECT_TRUE(larkspin::test::pool_drained(*app->runtime, kBlockingThreads));
    EXPECT_FALSE(engine::is_running());
    EXPECT_EQ(peer.request_count(), 0u);
    EXPECT_EQ(events_named("enrichment:changed").size(), 1u);

    // Asked for while a pass waits for a folder scan and the pool's other thread
    // is busy: the request is the running pass's follow-up at once, and the stop
    // drops it; no job left in the queue starts a pass once the stopped one ends
    // (it would wait for the scan, which outlives it here).
    take_events();
    {
        std::optional<scan::folder::ScanInFlight> scan(std::in_place);
        EXPECT_TRUE(call("enrichment_run").ok);
        ASSERT_TRUE(larkspin::test::wait_until([&] { return requests_starting("GET /ws/2/release?") == 1; }));
        larkspin::test::HeldPool held(*app->runtime, kBlockingThreads - 1);
        ASSERT_TRUE(held.held());
        EXPECT_TRUE(call("enrichment_run").ok);
        EXPECT_EQ(call("enrichment_cancel").json, "true");
        ASSERT_TRUE(larkspin::test::wait_until([] { return !engine::is_running(); }));
        held.open();
        EXPECT_TRUE(larkspin::test::pool_drained(*app->runtime, kBlockingThreads));
        EXPECT_FALSE(engine::is_running());
    }
    EXPECT_EQ(requests_starting("GET /ws/2/release?"), 1u);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM musicbrainz_album"), "1\n");
}

TEST_F(PassTest, AProfileSwitchEndsThePassAndItsFollowUpNeedsTheSwitchOn) {
    albums_nothing_matches(3);
    {
        std::optional<scan::folder::ScanInFlight> scan(std::in_place);
        EXPECT_TRUE(call("enrichment_run").ok);
        ASSERT_TRUE(larkspin::test::wait_until([&] { return requests_starting("GET /ws/2/release?") == 1; }));
        // What the profile switch does first; the profile that follows has no passes.
        setting("enrichment.enabled", "0");
        engine::request_cancel();
        EXPECT_TRUE(engine::engine_flags().abort.load());
        ASSERT_TRUE(larkspin::test::wait_until([] { return !engine::is_running(); }));
    }
    // The follow-up's claim of the engine cleared the switch's flag.
    EXPECT_FALSE(engine::engine_flags().abort.load());
    // The album being written finished; the next was not started and no follow-up ran.
    EXPECT_EQ(requests_starting("GET /ws/2/release?"), 1u);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM musicbrainz_album"), "1\n");
    EXPECT_EQ(events_named("enrichment:changed").size(), 1u + 1u);
}

TEST_F(PassTest, NoPassWhileTheSwitchIsOffOrOfflineModeIsOn) {
    put("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'L', 1, 1)");
    put("INSERT INTO album (id, title, canonical_title, pinyin) VALUES (1, 'A', 'a', '')");
    put("INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, album_id,"
        " duration_ms, added_at, is_available, pinyin) VALUES (1, 1, '/x.flac', 'h', 1, 1, 'T', 1, 1000, 1, 1, '')");
    for (const std::string_view value : {"", "0", "false", "TRUE", "yes"}) {
        setting("enrichment.enabled", value);
        engine::pass_task(*app);
    }
    setting("enrichment.enabled", "true");
    offline::set_offline(true);
    engine::pass_task(*app);
    offline::set_offline(false);
    EXPECT_TRUE(events_named("enrichment:changed").empty());
    EXPECT_EQ(peer.request_count(), 0u);
}

}  // namespace
}  // namespace larkspin::enrichment::test
