// Playing library tracks whose file has gone from the disk, through the command
// table, against the companion-server stand-in: a confirmed link to a server
// track streams that copy instead; anything less plays the stored path as it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/audio/sources/library_load.hpp"
#include "app/audio/sources/file_load.hpp"
#include "app/audio/sources/stream_loads.hpp"
#include "app/commands/player/player_commands.hpp"
#include "core/audio/engine/channel.hpp"
#include "core/audio/engine/engine.hpp"
#include "support/companion_media.hpp"
#include "support/log_capture.hpp"
#include "support/wait.hpp"

namespace larkspin::test {
namespace {

namespace fs = std::filesystem;
using audio::AudioCmd;

// Exact log text that shows the server branch was taken. The capture is one shared instance that
// earlier cases may have added to, so the test compares the count before and after its call
// instead of expecting a fixed number.
constexpr const char* kServerCopyLog = "local file missing; playing the linked server copy";

// No decoder runs here. The engine sends into a command channel whose receiving end the fixture
// keeps, so a load is examined as a message and not by what is heard. Library track 7 is the local
// side, the link row joins it to server track r1, and the `peer` server records the requests it
// gets.
class PlayTracksServerCopy : public CompanionMediaTest {
protected:
    void SetUp() override {
        // The result is dropped: the call is here so that the capture exists before the base
        // set-up and the commands run.
        LogCapture::instance();
        CompanionMediaTest::SetUp();
        // The two ends part ways: the sender moves into the engine and the receiver stays with the
        // test, which is the only reader.
        auto [tx, rx] = audio::command_channel();
        decoder_rx = std::make_unique<audio::CommandReceiver>(std::move(rx));
        engine = std::make_shared<audio::AudioEngine>(std::move(tx), std::make_shared<audio::PlaybackState>(),
                                                      audio::EngineHooks{});
        // The command handlers get the engine from the app state, so it has to be placed there
        // before a command is called; the test keeps its own pointer to the same object.
        harness.app->state->manage(engine);
        commands::register_player_queue_commands(harness.table);
        // The track row will name library 1 and the artist link artist 1, so both exist before
        // linked_track() runs.
        put("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'Music', 1, 1)");
        put("INSERT INTO artist (id, name, canonical_name) VALUES (1, 'Local Artist', 'local artist')");
        streamed("r1");
        mirrored("r1", "FLAC");
    }

    // Library track 7 at `path`, linked to server track r1 with `status`.
    void linked_track(const std::string& path, const std::string& status, std::int64_t duration_ms = 3900) {
        // The track goes in first because the artist row and the server link both refer to id 7.
        put("INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title,"
            " duration_ms, added_at, is_available, pinyin) VALUES (7, 1, ?, 'h', 1, 1, 'Local', ?, 1, 1, '')",
            path, duration_ms);
        put("INSERT INTO track_artist (track_id, artist_id, position) VALUES (7, 1, 0)");
        put("INSERT INTO remote_track_link (local_track_id, remote_track_id, method, verified_full_hash, status,"
            " playback_preference, confirmed_at, verified_at) VALUES (7, 'r1', 'exact_full_hash', ?, ?,"
            " 'local_first', 1, 1)",
            std::string(64, 'a'), status);
    }

    // Calls the command, then empties the channel. try_recv() does not wait, so this relies on the
    // load being in the channel by the time the command has answered.
    std::vector<AudioCmd> play() {
        const auto answer =
            harness.call("player_play_tracks", R"({"sourceType":"album","sourceId":3,"trackIds":[7],"startIndex":0})");
        EXPECT_TRUE(Succeeds(answer, "null"));
        std::vector<AudioCmd> out;
        while (auto cmd = decoder_rx->try_recv()) out.push_back(std::move(*cmd));
        return out;
    }

    std::size_t stream_requests() {
        std::size_t n = 0;
        // The text also matches "/stream-ticket", so asking for a ticket counts as well as
        // fetching the stream itself.
        for (const auto& line : peer->request_lines())
            if (line.find("/stream") != std::string::npos) ++n;
        return n;
    }
    std::size_t logged(std::string_view text) { return LogCapture::instance().count(text); }

    std::unique_ptr<audio::CommandReceiver> decoder_rx;
    std::shared_ptr<audio::AudioEngine> engine;
};

// A folder where the file was counts as missing too.
TEST_F(PlayTracksServerCopy, AMissingFileWithAConfirmedLinkStreamsTheServerCopy) {
    // Creating this folder also creates lib, so gone.flac is an absent name in a real folder while
    // folder.flac exists but is no file.
    fs::create_directories(tmp.path() / "lib" / "folder.flac");
    for (const auto& missing :
         {(tmp.path() / "lib" / "gone.flac").string(), (tmp.path() / "lib" / "folder.flac").string()}) {
        SCOPED_TRACE(missing);
        // Each round uses id 7 again, so the old rows go first, those that name the track before
        // the track itself.
        put("DELETE FROM remote_track_link");
        put("DELETE FROM queue_item");
        put("DELETE FROM track");
        // The duration of -20 replaces the default 3900 to reach the clamp checked below.
        linked_track(missing, "confirmed", -20);
        const auto before = logged(kServerCopyLog);

        const auto cmds = play();
        ASSERT_EQ(cmds.size(), 1U);
        const auto load = test::as_server_file_load(cmds[0]);
        ASSERT_TRUE(load);
        ASSERT_TRUE(load->url);
        EXPECT_TRUE(load->url->starts_with(peer->base() + "/api/v2/stream/")) << *load->url;
        // Beside the server's URL the load keeps the library's identity: the stored path, id 7,
        // and the title and artist of the local rows.
        EXPECT_EQ(load->path, fs::path(missing));
        EXPECT_EQ(load->track_id, 7);
        EXPECT_EQ(load->start_ms, 0U);
        EXPECT_EQ(load->duration_ms, 0U);  // a negative stored duration is sent as 0
        EXPECT_EQ(load->title, std::optional<std::string>("Local"));
        EXPECT_EQ(load->artist, std::optional<std::string>("Local Artist"));
        // The load carries the number of the selection that made it; nothing newer was chosen, so
        // it equals the newest one.
        EXPECT_EQ(load->intent, engine->state().newest_intent.load());
        EXPECT_FALSE(test::file_load(cmds[0]));  // the server's track, not an outside file
        EXPECT_FALSE(load->drop_unplayable_copy);
        EXPECT_EQ(logged(kServerCopyLog), before + 1);
    }
}

// Whatever keeps the server copy out of reach, the stored path is what plays.
TEST_F(PlayTracksServerCopy, WithoutAReachableConfirmedCopyTheStoredPathPlays) {
    struct Case {
        const char* name;
        std::string path;
        const char* status;
        bool offline;
        bool signed_in;
    };
    fs::create_directories(tmp.path() / "lib");
    const fs::path present = tmp.path() / "lib" / "here.flac";
    fs::copy_file(media() / "song.flac", present);
    const std::string missing = (tmp.path() / "lib" / "gone.flac").string();
    // The first three rows change the path or the link status with the server in reach; the last
    // two keep a missing file and a confirmed link but take the server away.
    const Case cases[] = {
        {"the file is there", present.string(), "confirmed", false, true},
        {"a network share", "lsnet://4/Music/gone.flac", "confirmed", false, true},
        {"a stale link", missing, "stale", false, true},
        {"offline", missing, "confirmed", true, true},
        {"signed out", missing, "confirmed", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put("DELETE FROM remote_track_link");
        put("DELETE FROM queue_item");
        put("DELETE FROM track");
        linked_track(c.path, c.status);
        // This flag belongs to no fixture object, so it would outlast the case; it is put back at
        // the end of each round.
        offline::set_offline(c.offline);
        if (!c.signed_in) sign_out(*state);
        // Counted after the set-up, since signing in again in an earlier round may have added
        // requests.
        const auto streams_before = stream_requests();

        const auto cmds = play();
        ASSERT_EQ(cmds.size(), 1U);
        const auto load = test::as_library_load(cmds[0]);
        ASSERT_TRUE(load);
        EXPECT_EQ(load->path, fs::path(c.path));
        EXPECT_EQ(load->source_type, "album");
        EXPECT_EQ(load->source_id, 3);
        // No stream is asked for: signed out, the client is refused before any request.
        EXPECT_EQ(stream_requests(), streams_before);

        offline::set_offline(false);
        if (!c.signed_in) sign_in_here();
    }
}

// The server is asked without the action lock held, so a newer selection can
// win meanwhile; the older call then leaves the new queue and the engine to it.
TEST_F(PlayTracksServerCopy, ASelectionMadeWhileTheServerAnswersWins) {
    linked_track((tmp.path() / "lib" / "gone.flac").string(), "confirmed");
    // The ticket answer is held back for 300 ms and then passed on, which leaves a gap for the
    // newer selection.
    peer->plan(R"({"POST /api/v2/tracks/r1/stream-ticket":[{"delay_ms":300,"pass":true}]})");
    const auto before = logged("play_tracks superseded before the server stand-in");
    auto answer =
        harness.start("player_play_tracks", R"({"sourceType":"album","trackIds":[7],"startIndex":0})");
    // Once the ticket request has arrived, the call has found the file missing and is waiting for
    // the server, so the selection below falls inside that wait.
    ASSERT_TRUE(wait_until([&] {
        for (const auto& line : peer->request_lines())
            if (line.find("stream-ticket") != std::string::npos) return true;
        return false;
    }));
    auto& playback = engine->state();
    // The test plays the part of a newer command by drawing the next number and committing it; no
    // queue row is touched.
    ASSERT_TRUE(playback.commit_intent(playback.new_intent()));

    // Being overtaken is no error: the older call still answers null.
    EXPECT_TRUE(Succeeds(answer.get(), "null"));
    EXPECT_FALSE(decoder_rx->try_recv());
    EXPECT_EQ(logged("play_tracks superseded before the server stand-in"), before + 1);
    for (const auto& e : harness.take_events()) EXPECT_NE(e.name, "player:track-changed");
}

}  // namespace
}  // namespace larkspin::test
