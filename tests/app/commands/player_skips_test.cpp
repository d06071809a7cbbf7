// "player_next" and "player_previous" through their command table entries, on a
// real profile database (auto-play reads its real library) and an engine over a
// real command channel: what they answer, what they write and what they send.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/audio/sources/library_load.hpp"
#include "app/commands/player/player_commands.hpp"
#include "app/player_actions/action_state.hpp"
#include "app/player_actions/collaborators.hpp"
#include "player_engine_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/wait.hpp"

namespace larkspin::commands {
namespace {

using Cmd = audio::AudioCmd;
using queue::StepDirection;

struct PlayerSkips : test::PlayerEngineFixture {
    void SetUp() override {
        test::LogCapture::instance();
        PlayerEngineFixture::SetUp();
        actions = std::make_shared<player_actions::ActionState>();
        h.app->state->manage(actions);
        others = std::make_shared<player_actions::Collaborators>(
            player_actions::with_queue_defaults(player_actions::Collaborators{}));
        h.app->state->manage(others);
        register_player_queue_view_commands(h.table);
        sql("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'Main', 0, 0)");
    }

    void sql(const std::string& text) { test::run_sql(*state->profile_pool()->pool, text); }
    std::string one(const std::string& query) {
        return test::text_of(*state->profile_pool()->pool, query).value_or("<none>");
    }
    void add_track(std::int64_t id, const std::string& path) {
        const auto n = std::to_string(id);
        sql("INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, duration_ms, "
            "added_at, is_available) VALUES (" + n + ", 1, '" + path + "', 'hash" + n + "', 1000, 0, 'Song " + n +
            "', 200000, 0, 1)");
    }
    // Tracks 1..n queued in order from position 0; `network` ids live on a share.
    void library_queue(std::int64_t n, const std::vector<std::int64_t>& network = {}) {
        for (std::int64_t id = 1; id <= n; ++id) {
            const bool remote = std::find(network.begin(), network.end(), id) != network.end();
            add_track(id, (remote ? "lsnet://nas-1/music/" : "/music/") + std::to_string(id) + ".flac");
            sql("INSERT INTO queue_item (track_id, position, source_type, added_at) VALUES (" + std::to_string(id) +
                ", " + std::to_string(id - 1) + ", 'manual', 0)");
        }
    }
    void put_setting(const std::string& key, const std::string& value) {
        sql("INSERT OR REPLACE INTO profile_setting (key, value, value_type, updated_at) VALUES ('" + key + "', '" +
            value + "', 'string', 0)");
    }
    void set_cursor(std::int64_t index) { put_setting("queue.current_index", std::to_string(index)); }
    std::string cursor() { return one("SELECT value FROM profile_setting WHERE key = 'queue.current_index'"); }
    std::string queue_rows() {
        return one("SELECT group_concat(track_id || '@' || position, ',') FROM "
                   "(SELECT track_id, position FROM queue_item ORDER BY position)");
    }
    std::int64_t queue_len() { return std::stoll(one("SELECT COUNT(*) FROM queue_item")); }

    void play_at(audio::PlayerState status, std::int64_t position_ms) {
        engine->state().player_state.store(static_cast<std::uint8_t>(status));
        std::lock_guard lock(engine->state().clock_lock);
        engine->state().rebase_clock(position_ms);
    }

    // The names of the events seen since the last call.
    std::vector<std::string> event_names() {
        std::vector<std::string> out;
        for (const auto& e : h.take_events()) out.push_back(e.name);
        return out;
    }
    bool announced() {
        const auto names = event_names();
        const auto has = [&](const char* n) { return std::find(names.begin(), names.end(), n) != names.end(); };
        return has("player:track-changed") && has("player:queue-changed");
    }

    // Calls `name` on a thread while the test holds the engine's action lock, and
    // lets a newer selection commit once the command has taken its generation.
    test::Answer call_overtaken(const std::string& name) {
        auto& playback = engine->state();
        test::Answer answer;
        std::thread runner;
        {
            auto held = engine->action_lock();
            const auto before = playback.intent_counter.load();
            runner = std::thread([&] { answer = h.call(name); });
            EXPECT_TRUE(test::wait_until([&] { return playback.intent_counter.load() > before; }));
            playback.newest_intent.store(playback.intent_counter.fetch_add(1) + 1);
        }
        runner.join();
        return answer;
    }

    std::size_t logged(std::string_view text) { return test::LogCapture::instance().count(text); }

    std::shared_ptr<player_actions::ActionState> actions;
    std::shared_ptr<player_actions::Collaborators> others;
};

// Every step of the table loads its entry from 0 ms under the command's own
// generation, writes the cursor and announces the track.
TEST_F(PlayerSkips, StepsFollowTheRepeatModeAndLoadFromTheStart) {
    struct Case {
        const char* command;
        const char* repeat;
        std::int64_t from;
        std::int64_t track;  // 0: nothing loaded
        const char* cursor_after;
    };
    const Case cases[] = {
        {"player_next", "off", 0, 2, "1"},     {"player_next", "off", 2, 0, "2"},
        {"player_next", "all", 2, 1, "0"},     {"player_next", "one", 1, 2, "1"},
        {"player_previous", "off", 0, 1, "0"}, {"player_previous", "all", 0, 3, "2"},
        {"player_previous", "one", 1, 2, "1"},
    };
    library_queue(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.repeat + " from " + std::to_string(c.from));
        put_setting("player.repeat_mode", c.repeat);
        set_cursor(c.from);
        h.take_events();
        EXPECT_TRUE(test::Succeeds(h.call(c.command), "null"));
        EXPECT_EQ(cursor(), c.cursor_after);
        auto cmds = sent();
        if (c.track == 0) {
            EXPECT_TRUE(cmds.empty());
            EXPECT_TRUE(event_names().empty());
            continue;
        }
        ASSERT_EQ(cmds.size(), 1U);
        const auto load = test::as_library_load(cmds[0]);
        ASSERT_TRUE(load);
        EXPECT_EQ(load->track_id, c.track);
        EXPECT_EQ(load->start_ms, 0U);
        EXPECT_EQ(load->duration_ms, 200000U);
        EXPECT_EQ(load->source_type, "manual");
        EXPECT_FALSE(load->source_id);
        EXPECT_EQ(load->intent, engine->state().intent_counter.load());
        EXPECT_TRUE(announced());
    }
}

TEST_F(PlayerSkips, NextLogsWhereItWentOrThatTheQueueRanOut) {
    EXPECT_TRUE(test::Succeeds(h.call("player_next"), "null"));
    EXPECT_EQ(logged("larkspin_lib::commands::player::play: player_next: queue exhausted, no-op queue_len=0 repeat=Off"),
              1U);

    library_queue(3);
    put_setting("player.repeat_mode", "all");
    set_cursor(0);
    EXPECT_TRUE(test::Succeeds(h.call("player_next"), "null"));
    EXPECT_EQ(logged("larkspin_lib::commands::player::play: player_next advanced next_track_id=2 next_title=\"Song 2\" "
                     "queue_len=3 repeat=All"),
              1U)
        << test::LogCapture::instance().text();
}

// Entries on a network share that cannot be reached are passed over in the
// direction of the step; with nothing playable left the step does nothing.
TEST_F(PlayerSkips, UnreachableNetworkEntriesAreSkipped) {
    library_queue(4, {2, 4});
    set_cursor(0);
    EXPECT_TRUE(test::Succeeds(h.call("player_next"), "null"));
    EXPECT_EQ(cursor(), "2");
    auto cmds = sent();
    ASSERT_EQ(cmds.size(), 1U);
    EXPECT_EQ(test::as_library_load(cmds[0])->track_id, 3);

    EXPECT_TRUE(test::Succeeds(h.call("player_next"), "null"));  // only track 4 is left, on the share
    EXPECT_EQ(cursor(), "2");
    EXPECT_TRUE(sent().empty());

    EXPECT_TRUE(test::Succeeds(h.call("player_previous"), "null"));
    EXPECT_EQ(cursor(), "0");
    cmds = sent();
    ASSERT_EQ(cmds.size(), 1U);
    EXPECT_EQ(test::as_library_load(cmds[0])->track_id, 1);
}

// At the last entry with auto-play on, next first appends similar tracks from the
// library and then starts the first of them.
TEST_F(PlayerSkips, NextAtTheEndStartsWhatAutoPlayAppended) {
    library_queue(2);
    add_track(3, "/music/3.flac");
    put_setting("playback.autoplay", "true");
    set_cursor(1);
    EXPECT_TRUE(test::Succeeds(h.call("player_next"), "null"));
    EXPECT_EQ(queue_rows(), "1@0,2@1,3@2");
    EXPECT_EQ(cursor(), "2");
    const auto cmds = sent();
    ASSERT_EQ(cmds.size(), 1U);
    EXPECT_EQ(test::as_library_load(cmds[0])->track_id, 3);
}

// A step that gives way to a newer selection, or whose cursor write fails, takes
// the auto-play batch it appended out of the queue again.
TEST_F(PlayerSkips, AnAbandonedNextRemovesItsAutoPlayBatch) {
    library_queue(2);
    add_track(3, "/music/3.flac");
    put_setting("playback.autoplay", "true");
    set_cursor(1);

    constexpr std::string_view kSuperseded =
        "larkspin_lib::commands::player::play: next superseded by a newer selection; leaving the queue alone";
    const auto superseded = logged(kSuperseded);
    EXPECT_TRUE(test::Succeeds(call_overtaken("player_next"), "null"));
    EXPECT_EQ(logged(kSuperseded), superseded + 1);
    EXPECT_EQ(queue_rows(), "1@0,2@1");
    EXPECT_EQ(cursor(), "1");
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(event_names().empty());

    refuse_writes_of("queue.current_index");
    const auto refused = h.call("player_next");
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.json.find("database error: "), std::string::npos) << refused.json;
    EXPECT_EQ(queue_rows(), "1@0,2@1");
    EXPECT_EQ(cursor(), "1");
    EXPECT_TRUE(sent().empty());
}

TEST_F(PlayerSkips, AnOvertakenPreviousLeavesTheQueueAlone) {
    library_queue(3);
    set_cursor(2);
    EXPECT_TRUE(test::Succeeds(call_overtaken("player_previous"), "null"));
    EXPECT_EQ(logged("previous superseded by a newer selection; leaving the queue alone"), 1U);
    EXPECT_EQ(cursor(), "2");
    EXPECT_TRUE(sent().empty());
}

// Failures reach the interface instead of only the log.
TEST_F(PlayerSkips, FailuresAreAnswered) {
    library_queue(3);
    set_cursor(0);
    // The load cannot be handed to the decoder: the cursor and announcement stay.
    close_decoder();
    EXPECT_TRUE(test::Fails(h.call("player_next"),
                            "\"audio error: audio command channel closed: sending on a disconnected channel\""));
    EXPECT_EQ(cursor(), "1");
    EXPECT_TRUE(announced());

    // The restart's seek cannot be sent.
    play_at(audio::PlayerState::Playing, 10'000);
    EXPECT_TRUE(test::Fails(h.call("player_previous"),
                            "\"audio error: audio command channel closed: sending on a disconnected channel\""));
    EXPECT_EQ(cursor(), "1");

    // A detached queue's failure is answered as it is; the library queue is left.
    play_at(audio::PlayerState::Idle, 0);
    others->files.is_active = [] { return true; };
    others->files.step = [](std::uint64_t, StepDirection) -> tl::expected<bool, std::string> {
        return tl::unexpected(std::string("the opened file is gone"));
    };
    for (const char* command : {"player_next", "player_previous"})
        EXPECT_TRUE(test::Fails(h.call(command), "\"the opened file is gone\"")) << command;
    EXPECT_EQ(cursor(), "1");

    others->files.is_active = {};
    close_profile();
    for (const char* command : {"player_next", "player_previous"})
        EXPECT_TRUE(test::Fails(h.call(command), "\"no profile is currently active\"")) << command;
}

// Previous restarts the current track once more than 3000 ms have played,
// whichever queue is active, and only steps back before that.
TEST_F(PlayerSkips, PreviousPastThreeSecondsRestartsTheTrack) {
    library_queue(3);
    std::vector<StepDirection> podcast_steps;
    others->podcast.is_active = [] { return true; };
    others->podcast.step = [&](std::uint64_t, StepDirection d) -> tl::expected<bool, std::string> {
        podcast_steps.push_back(d);
        return true;
    };
    set_cursor(1);

    play_at(audio::PlayerState::Playing, 10'000);  // ten seconds into an episode
    EXPECT_TRUE(test::Succeeds(h.call("player_previous"), "null"));
    auto cmds = sent();
    ASSERT_EQ(cmds.size(), 1U);
    ASSERT_NE(cmds[0].as<Cmd::Seek>(), nullptr);
    EXPECT_EQ(cmds[0].as<Cmd::Seek>()->position_ms, 0U);
    EXPECT_TRUE(podcast_steps.empty());

    play_at(audio::PlayerState::Playing, 3000);  // exactly the limit: a step
    EXPECT_TRUE(test::Succeeds(h.call("player_previous"), "null"));
    EXPECT_EQ(podcast_steps, std::vector<StepDirection>{StepDirection::Previous});
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(cursor(), "1");  // the podcast queue took it; the library queue is untouched

    podcast_steps.clear();
    EXPECT_TRUE(test::Succeeds(h.call("player_next"), "null"));
    EXPECT_EQ(podcast_steps, std::vector<StepDirection>{StepDirection::Next});
    EXPECT_EQ(cursor(), "1");

    others->podcast.is_active = {};
    play_at(audio::PlayerState::Playing, 3001);
    EXPECT_TRUE(test::Succeeds(h.call("player_previous"), "null"));
    cmds = sent();
    ASSERT_EQ(cmds.size(), 1U);
    EXPECT_NE(cmds[0].as<Cmd::Seek>(), nullptr);
    EXPECT_EQ(cursor(), "1");
}

// With a clip open (as the interface reports it) the restart also plays: a
// paused track resumes; a playing one only seeks.
TEST_F(PlayerSkips, RestartWithAClipOpenResumesAPausedTrack) {
    struct Case {
        bool clip;
        audio::PlayerState status;
        bool resumes;
    };
    const Case cases[] = {
        {false, audio::PlayerState::Paused, false},
        {true, audio::PlayerState::Paused, true},
        {true, audio::PlayerState::Playing, false},
    };
    library_queue(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.clip ? "clip" : "no clip") + " " + std::to_string(static_cast<int>(c.status)));
        ASSERT_TRUE(test::Succeeds(h.call("player_set_clip_open", c.clip ? R"({"open":true})" : R"({"open":false})"),
                                   "null"));
        play_at(c.status, 10'000);
        EXPECT_TRUE(test::Succeeds(h.call("player_previous"), "null"));
        const auto cmds = sent();
        ASSERT_EQ(cmds.size(), c.resumes ? 2U : 1U);
        EXPECT_NE(cmds[0].as<Cmd::Seek>(), nullptr);
        if (c.resumes) { EXPECT_NE(cmds[1].as<Cmd::Resume>(), nullptr); }
        EXPECT_EQ(cursor(), "0");
    }
}

}  // namespace
}  // namespace larkspin::commands
