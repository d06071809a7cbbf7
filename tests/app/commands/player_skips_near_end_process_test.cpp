// Next, previous and jump pressed in the last second of a track, through the
// running program with a private sound server. The sink is suspended while the
// end of the track is still to be heard, so the output stands still there while
// the decoder runs on: with gapless playback it has already decoded into the
// next track when the press comes. Whatever the decoder did, the press moves the
// queue one place from the track heard, the track it moves to is the one that
// plays, and the player's state never says playing with no current track.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/pulse/pulse_daemon.hpp"
#include "support/audio_fixture.hpp"
#include "support/fixture_cache.hpp"
#include "support/json_value.hpp"
#include "support/player_program.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

using namespace std::chrono_literals;
using test::call;

// Four tones of 2 s and one of 4.2 s, one album.
constexpr const char* kTracksScript = R"PY(
import subprocess
for i, (freq, seconds) in enumerate([(330, 2), (440, 2), (550, 2), (660, 2), (770, 4.2)]):
    subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i',
                    'sine=frequency=%d:duration=%s:sample_rate=48000' % (freq, seconds), '-ac', '2',
                    '-metadata', 'title=Near %d' % (i + 1), '-metadata', 'artist=Tester',
                    '-metadata', 'album=Near', '-metadata', 'track=%d' % (i + 1), '%02d.flac' % (i + 1)],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
)PY";

std::filesystem::path near_end_tracks() {
    static const auto made = test::cached_fixture("skips-near-end-tracks", kTracksScript, [](const auto& dir) {
        return test::run_tool({"/usr/bin/python3", "-c", kTracksScript}, dir);
    });
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : std::filesystem::path{};
}

using test::Shown;
using test::shown_in;

// Asks for the player's state over and over on a thread of its own, with output
// files of its own, and keeps every answer that says playing with no track.
class StateSampler {
public:
    explicit StateSampler(const std::filesystem::path& root) {
        launch_ = test::program_launch(root);
        launch_.argv = {test::larkspin_binary().string(), "call", "player_get_state", "{}"};
        launch_.out = dir_.path() / "out.txt";
        launch_.err = dir_.path() / "err.txt";
        thread_ = std::thread([this] {
            while (!stop_) {
                const auto answer = test::run(launch_).out;
                std::lock_guard lock(mutex_);
                ++samples_;
                const Shown now = shown_in(answer);
                if (now.state == "playing" && !now.track) trackless_.push_back(answer);
            }
        });
    }
    StateSampler(const StateSampler&) = delete;
    StateSampler& operator=(const StateSampler&) = delete;
    ~StateSampler() { stop(); }

    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    std::size_t samples() {
        std::lock_guard lock(mutex_);
        return samples_;
    }
    std::vector<std::string> trackless() {
        std::lock_guard lock(mutex_);
        return trackless_;
    }

private:
    test::TempDir dir_;
    test::Launch launch_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::size_t samples_ = 0;
    std::vector<std::string> trackless_;
    std::thread thread_;
};

enum class Press { Next, Previous, JumpToThird };

struct Case {
    const char* name;
    bool gapless;
    Press press;
    bool long_track_first;         // the queue starts with the 4.2 s tone
    std::size_t start;             // the queue entry playing when the press comes
    std::uint64_t at_ms;           // where in it the output stands still
    std::size_t lands;             // the entry the press must start
};

class PlayerSkipsNearEndProcess : public test::PlayerProgram {
protected:
    void SetUp() override { start_with(near_end_tracks(), 5); }

    void TearDown() override {
        freeze(false);
        PlayerProgram::TearDown();
    }

    // The sink stops taking sound (or takes it again): what the player has
    // written out waits there unheard.
    void freeze(bool on) {
        ASSERT_EQ(test::PulseDaemon::run(std::string("pactl suspend-sink alpha ") + (on ? "1" : "0")), 0);
    }

    std::string cursor() {
        return test::sqlite_answer(db, "SELECT value FROM profile_setting WHERE key = 'queue.current_index';");
    }
    Shown state() { return shown_in(call(dir.path(), "player_get_state", "{}").out); }
    std::uint64_t position() {
        const auto value = test::parse_json_or_null(call(dir.path(), "player_get_state", "{}").out);
        const auto* at = value["position_ms"].if_int();
        return at ? static_cast<std::uint64_t>(*at) : 0;
    }
    bool plays(std::int64_t track) {
        const Shown now = state();
        return now.state == "playing" && now.track == track;
    }
    // Plays of `track` recorded as played to the end.
    std::string completed_plays(std::int64_t track) {
        return test::sqlite_answer(db, "SELECT COUNT(*) FROM play_event WHERE completed = 1 AND track_id = " +
                                           std::to_string(track) + ";");
    }
    std::size_t joints_logged() {
        const std::string logs = test::program_logs(dir.path());
        std::size_t n = 0;
        for (auto at = logs.find(kJointLog); at != std::string::npos; at = logs.find(kJointLog, at + 1)) ++n;
        return n;
    }

    void play(const Case& c) {
        const std::vector<std::int64_t> queue = queue_of(c);
        std::string ids;
        for (auto id : queue) ids += (ids.empty() ? "" : ",") + std::to_string(id);
        ASSERT_EQ(call(dir.path(), "player_set_gapless",
                       std::string(R"({"enabled":)") + (c.gapless ? "true" : "false") + R"(,"expectedProfileId":1})")
                      .status,
                  0);
        ASSERT_EQ(call(dir.path(), "player_play_tracks",
                       R"({"sourceType":"album","sourceId":1,"trackIds":[)" + ids + R"(],"startIndex":)" +
                           std::to_string(c.start) + "}")
                      .status,
                  0);
        ASSERT_TRUE(test::wait_until([&] { return plays(queue[c.start]); }, 10s));
    }

    std::vector<std::int64_t> queue_of(const Case& c) const {
        if (c.long_track_first) return {tracks[4], tracks[0], tracks[1], tracks[2]};
        return {tracks[0], tracks[1], tracks[2], tracks[3]};
    }

    // A line the decoder writes when it has decoded into the next track before
    // the output has reached it.
    static constexpr const char* kJointLog = "gapless joint decoded";
};

TEST_F(PlayerSkipsNearEndProcess, APressInATracksLastSecondMovesOnePlaceFromTheTrackHeard) {
    // An earlier session stopped on a track this one does not play: what the
    // player remembers is not what it plays.
    test::sqlite_answer(db, "UPDATE profile_setting SET value = '" + std::to_string(tracks[3]) +
                                "' WHERE key = 'player.last_track_id';");
    const Case cases[] = {
        {"next, gapless", true, Press::Next, false, 0, 1050, 1},
        {"next, gapless, again", true, Press::Next, false, 1, 1050, 2},
        {"next, gapless off", false, Press::Next, false, 0, 1050, 1},
        // Within the first three seconds previous goes back a track; later it
        // sends the track back to its start.
        {"previous, gapless", true, Press::Previous, false, 1, 1050, 0},
        {"previous past three seconds, gapless", true, Press::Previous, true, 0, 3250, 0},
        {"jump, gapless", true, Press::JumpToThird, false, 0, 1050, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto queue = queue_of(c);
        StateSampler sampler(dir.path());
        const std::size_t joints = joints_logged();
        play(c);
        // The output stands still in the track's last second.
        ASSERT_TRUE(
            test::wait_until([&] { return position() >= c.at_ms || cursor() != std::to_string(c.start); }, 10s));
        freeze(true);
        // With gapless playback the decoder reaches the next track while the end
        // of this one still waits in the output.
        if (c.gapless) {
            EXPECT_TRUE(test::wait_until(
                [&] { return joints_logged() > joints || cursor() != std::to_string(c.start); }, 10s));
        }
        EXPECT_EQ(cursor(), std::to_string(c.start)) << "the queue moved on before the track's end was heard";
        EXPECT_EQ(state().track, queue[c.start]);

        switch (c.press) {
            case Press::Next: ASSERT_EQ(call(dir.path(), "player_next", "{}").status, 0); break;
            case Press::Previous: ASSERT_EQ(call(dir.path(), "player_previous", "{}").status, 0); break;
            case Press::JumpToThird:
                ASSERT_EQ(call(dir.path(), "player_jump_to_index", R"({"position":2})").status, 0);
                break;
        }
        EXPECT_EQ(cursor(), std::to_string(c.lands));
        const std::string plays_before = completed_plays(queue[c.lands]);
        freeze(false);
        ASSERT_TRUE(test::wait_until([&] { return plays(queue[c.lands]); }, 10s)) << "cursor " << cursor();
        // The track the press started plays through, and the queue then moves on
        // by one: nothing else advanced it meanwhile.
        EXPECT_TRUE(test::wait_until([&] { return plays(queue[c.lands + 1]); }, 10s))
            << "cursor " << cursor();
        EXPECT_EQ(cursor(), std::to_string(c.lands + 1));
        EXPECT_EQ(completed_plays(queue[c.lands]), std::to_string(std::stoi(plays_before) + 1));

        sampler.stop();
        EXPECT_GT(sampler.samples(), 10U);
        const auto trackless = sampler.trackless();
        EXPECT_TRUE(trackless.empty()) << trackless.size() << " answers of " << sampler.samples()
                                       << " say playing with no current track, the first: " << trackless.front();
        ASSERT_EQ(call(dir.path(), "player_stop", "{}").status, 0);
    }
}

}  // namespace
}  // namespace larkspin
