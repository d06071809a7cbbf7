// The player commands through the running program's bridge, as the interface
// calls them: a real library scanned from files made here, a private sound
// server whose sink is recorded, and the queue read back with the sqlite3 program.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "support/audio_fixture.hpp"
#include "support/fixture_cache.hpp"
#include "support/player_program.hpp"
#include "support/program.hpp"
#include "support/tone_album.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

using namespace std::chrono_literals;
using test::call;

std::string sqlite(const std::filesystem::path& db, const std::string& sql) { return test::sqlite_answer(db, sql); }

struct Loudness {
    double left = 0;
    double right = 0;
};

Loudness rms(const std::vector<std::int16_t>& interleaved) {
    double l = 0;
    double r = 0;
    const std::size_t frames = interleaved.size() / 2;
    for (std::size_t i = 0; i < frames; ++i) {
        l += double(interleaved[2 * i]) * interleaved[2 * i];
        r += double(interleaved[2 * i + 1]) * interleaved[2 * i + 1];
    }
    if (frames == 0) return {};
    return {std::sqrt(l / double(frames)) / 32768.0, std::sqrt(r / double(frames)) / 32768.0};
}

class PlayerProcess : public test::PlayerProgram {
protected:
    void SetUp() override { start_with(test::tone_album(), 3); }

    std::string queue_rows() {
        return sqlite(db, "SELECT group_concat(track_id || '@' || position, ',') FROM "
                          "(SELECT track_id, position FROM queue_item ORDER BY position);");
    }
    std::string cursor() { return sqlite(db, "SELECT value FROM profile_setting WHERE key = 'queue.current_index';"); }
    std::string setting(const std::string& key) {
        return sqlite(db, "SELECT value FROM profile_setting WHERE key = '" + key + "';");
    }
    std::string id_list(std::initializer_list<std::size_t> which) {
        std::string out;
        for (auto i : which) out += (out.empty() ? "" : ",") + std::to_string(tracks[i]);
        return out;
    }
    std::string state() { return call(dir.path(), "player_get_state", "{}").out; }
    bool plays(std::int64_t track) {
        const auto s = state();
        return s.find(R"("state":"playing")") != std::string::npos &&
               s.find(R"("current_track":{"id":)" + std::to_string(track) + ",") != std::string::npos;
    }
    Loudness heard(int ms = 400) { return rms(pulse.record("alpha", ms)); }
    // The three tracks in file order, from the first, until it plays.
    void play_all_from_the_first() {
        ASSERT_EQ(call(dir.path(), "player_play_tracks",
                       R"({"sourceType":"album","trackIds":[)" + id_list({0, 1, 2}) + R"(],"startIndex":0})")
                      .status,
                  0);
        ASSERT_TRUE(test::wait_until([&] { return plays(tracks[0]); }, 10s)) << state();
    }
};

TEST_F(PlayerProcess, PlayTracksFillsTheQueueStartsTheChosenTrackAndRefusesAnEmptyList) {
    const auto played = call(dir.path(), "player_play_tracks",
                             R"({"sourceType":"album","sourceId":1,"trackIds":[)" + id_list({2, 0, 1}) +
                                 R"(],"startIndex":1})");
    ASSERT_EQ(played.status, 0) << played.out;
    EXPECT_EQ(queue_rows(), std::to_string(tracks[2]) + "@0," + std::to_string(tracks[0]) + "@1," +
                                std::to_string(tracks[1]) + "@2");
    EXPECT_EQ(cursor(), "1");
    EXPECT_TRUE(test::wait_until([&] { return plays(tracks[0]); }, 10s)) << state();
    // The engine reports playing a little before the sink carries the sound.
    EXPECT_TRUE(test::wait_until([&] {
        const auto loud = heard(200);
        return loud.left > 0.02 && loud.right > 0.02;
    }, 5s));

    const auto refused = call(dir.path(), "player_play_tracks", R"({"sourceType":"album","trackIds":[],"startIndex":0})");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, R"("cannot fill queue with empty track list")");
    EXPECT_EQ(cursor(), "1");
    EXPECT_EQ(queue_rows(), std::to_string(tracks[2]) + "@0," + std::to_string(tracks[0]) + "@1," +
                                std::to_string(tracks[1]) + "@2");
    EXPECT_TRUE(plays(tracks[0]));
}

// Two calls from two launches at once: whichever the program took last owns
// both the queue and what plays; the older one never loads over it.
TEST_F(PlayerProcess, OfTwoOverlappingPlayTracksCallsOnlyTheNewerOneLoads) {
    const std::string first = R"({"sourceType":"album","trackIds":[)" + id_list({0, 1}) + R"(],"startIndex":0})";
    const std::string second = R"({"sourceType":"album","trackIds":[)" + id_list({2, 1}) + R"(],"startIndex":0})";
    // Each call writes its own output files, so each gets its own folder to run from.
    test::TempDir other;
    auto env = test::program_env(dir.path());
    auto a = std::async(std::launch::async, [&] { return call(dir.path(), "player_play_tracks", first); });
    auto b = std::async(std::launch::async, [&] {
        auto launch = test::program_launch(dir.path(), env);
        launch.argv = {test::larkspin_binary().string(), "call", "player_play_tracks", second};
        launch.out = other.path() / "out.txt";
        launch.err = other.path() / "err.txt";
        return test::run(launch);
    });
    ASSERT_EQ(a.get().status, 0);
    ASSERT_EQ(b.get().status, 0);
    const auto rows = queue_rows();
    const bool second_won = rows.rfind(std::to_string(tracks[2]) + "@0", 0) == 0;
    const std::int64_t winner = second_won ? tracks[2] : tracks[0];
    EXPECT_TRUE(test::wait_until([&] { return plays(winner); }, 10s)) << rows << " / " << state();
    // Given time, the other call's track never takes over.
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(plays(winner)) << rows << " / " << state();
}

TEST_F(PlayerProcess, TransportAndSoundCommandsChangeWhatIsHeardAndAreStored) {
    ASSERT_NO_FATAL_FAILURE(play_all_from_the_first());
    Loudness full;
    ASSERT_TRUE(test::wait_until([&] { return (full = heard()).left > 0.02; }, 5s));
    // That first reading may have begun before the sound reached the sink, so
    // the level at full volume is the louder of it and one taken wholly after.
    full.left = std::max(full.left, heard().left);

    EXPECT_EQ(call(dir.path(), "player_set_volume", R"({"value":0.25})").status, 0);
    EXPECT_EQ(setting("player.volume"), "25");
    Loudness quieter;
    ASSERT_TRUE(test::wait_until([&] { return (quieter = heard(200)).left < full.left * 0.6; }, 5s))
        << "full " << full.left << ", after the change " << quieter.left;

    EXPECT_EQ(call(dir.path(), "player_set_balance", R"({"value":-100})").status, 0);
    EXPECT_EQ(setting("audio.balance"), "-100");
    ASSERT_TRUE(test::wait_until([&] {
        const auto l = heard(200);
        return l.left > 0.01 && l.right < l.left * 0.05;
    }, 5s));
    EXPECT_EQ(call(dir.path(), "player_set_balance", R"({"value":0})").status, 0);

    EXPECT_EQ(call(dir.path(), "player_pause", "{}").status, 0);
    EXPECT_TRUE(test::wait_until([&] { return state().find(R"("state":"paused")") != std::string::npos; }, 5s));
    EXPECT_TRUE(test::wait_until([&] { return heard(200).left < 0.001; }, 5s));
    EXPECT_EQ(call(dir.path(), "player_resume", "{}").status, 0);
    EXPECT_TRUE(test::wait_until([&] { return heard(200).left > 0.01; }, 5s));

    EXPECT_EQ(call(dir.path(), "player_next", "{}").status, 0);
    EXPECT_TRUE(test::wait_until([&] { return plays(tracks[1]); }, 10s)) << state();
    EXPECT_EQ(cursor(), "1");
    EXPECT_EQ(call(dir.path(), "player_cycle_repeat", "{}").out, R"("all")");
    EXPECT_EQ(setting("player.repeat_mode"), "all");

    EXPECT_EQ(call(dir.path(), "player_stop", "{}").status, 0);
    EXPECT_TRUE(test::wait_until([&] { return heard(200).left < 0.001; }, 5s));

    // What was stored is what the settings snapshot reads back.
    EXPECT_EQ(call(dir.path(), "player_set_stereo_width", R"({"value":150})").status, 0);
    EXPECT_EQ(call(dir.path(), "player_set_crossfade", R"({"seconds":3})").status, 0);
    EXPECT_EQ(call(dir.path(), "player_get_audio_settings", "{}").out,
              R"({"normalize":false,"mono":false,"balance":0,"stereo_width":150,"crossfade_ms":3000,)"
              R"("replaygain":false,"replaygain_preamp_db":0.0,"replaygain_fallback_db":0.0,)"
              R"("replaygain_prevent_clipping":true,"replaygain_mode":"auto","gapless":true,"dsd_taps":256,)"
              R"("dsd_dop":false,"match_source_rate":false,"pause_on_device_loss":true,"keep_awake":true})");
}

// Every skip's track is the current track of the state as soon as the decoder
// has taken the load, though the resume point, saved now and then, still names
// the track played before; no read on the way lacks a current track.
TEST_F(PlayerProcess, TheStateNamesTheTrackASkipLoads) {
    ASSERT_NO_FATAL_FAILURE(play_all_from_the_first());
    // What the periodic save writes while the first track plays.
    sqlite(db, "INSERT OR REPLACE INTO profile_setting (key, value, value_type, updated_at) VALUES "
               "('player.last_track_id', '" + std::to_string(tracks[0]) + "', 'int', 0), "
               "('player.last_position_ms', '5000', 'int', 0);");
    struct Skip {
        const char* command;
        const char* args;
        std::size_t lands_on;
    };
    for (const auto& skip : {Skip{"player_next", "{}", 1}, Skip{"player_next", "{}", 2},
                             Skip{"player_previous", "{}", 1}, Skip{"player_jump_to_index", R"({"position":0})", 0}}) {
        ASSERT_EQ(call(dir.path(), skip.command, skip.args).status, 0) << skip.command;
        // The decoder thread records the load as it takes the command, so under
        // load a read may still come before that and name the track before.
        std::string now;
        const bool landed = test::wait_until(
            [&] {
                now = state();
                EXPECT_EQ(now.find(R"("current_track":null)"), std::string::npos) << skip.command << ": " << now;
                return plays(tracks[skip.lands_on]);
            },
            10s);
        EXPECT_TRUE(landed) << skip.command << " to " << skip.lands_on << ": " << now;
    }
}

}  // namespace
}  // namespace larkspin
