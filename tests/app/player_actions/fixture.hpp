#pragma once
// A real data root with an active profile (made by the program's own start-up and
// migrations), library and queue rows written straight into its database, and an
// engine over a real command channel whose receiving end the test reads. The
// player actions find everything through the application handle, as at run time;
// there is no runtime, so tasks the actions spawn run inline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/audio/sources/library_load.hpp"
#include "../state/queue_rows.hpp"
#include "../state/state_fixture.hpp"
#include "app/player_actions/action_state.hpp"
#include "app/player_actions/collaborators.hpp"
#include "app/queue/queue_track.hpp"
#include "app/state/app_state.hpp"
#include "app/state/app_state_init.hpp"
#include "core/audio/engine/channel.hpp"
#include "core/audio/engine/engine.hpp"
#include "platform/framework/app_handle.hpp"
#include "support/first_start.hpp"
#include "support/log_capture.hpp"
#include "support/wait.hpp"

namespace larkspin::test {

class PlayerActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogCapture::instance();
        auto seeded = test::seed_data_root(root.paths.data_root(), test::FirstStart::ActiveProfile);
        ASSERT_TRUE(seeded) << seeded.error();
        auto built = state::app_state_init(root.paths);
        ASSERT_TRUE(built) << built.error().to_string();
        state = *built;
        auto leased = state->profile_pool();
        ASSERT_TRUE(leased) << leased.error().to_string();
        pool = leased->pool;
        app.state = std::make_shared<framework::ManagedState>();
        app.events = framework::EventBus::create();
        app.state->manage(state);
        auto [tx, rx] = audio::command_channel();
        decoder_rx = std::make_unique<audio::CommandReceiver>(std::move(rx));
        engine = std::make_shared<audio::AudioEngine>(std::move(tx), std::make_shared<audio::PlaybackState>(),
                                                      audio::EngineHooks{});
        app.state->manage(engine);
        actions = std::make_shared<player_actions::ActionState>();
        app.state->manage(actions);
        others = std::make_shared<player_actions::Collaborators>();
        others->track_by_id = [this](db::Pool&, std::int64_t id) { return available_track(id); };
        app.state->manage(others);
        events_sub = app.events->listen("", [this](const framework::Event& e) {
            std::lock_guard lock(events_mutex);
            events.push_back(e);
        });
        sql("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'Main', 0, 0)");
    }

    // As the program's exit does: what the managed state holds may hold the
    // state back (the media controls keep a handle to the whole program).
    void TearDown() override {
        if (app.state) app.state->release_all();
    }

    void sql(const std::string& text) { run_sql(*pool, text); }
    std::string one(const std::string& query) { return text_of(*pool, query).value_or("<none>"); }

    // A library track "Song <id>" at "/music/<id>.flac".
    void add_track(std::int64_t id, std::int64_t duration_ms = 200'000, bool available = true) {
        queue_rows::add_track(*pool, id, duration_ms, available);
    }
    void queue(const std::vector<std::int64_t>& tracks) { queue_rows::queue(*pool, tracks); }
    void library_queue(std::int64_t n) { queue_rows::library_queue(*pool, n); }

    void set_setting(const std::string& key, const std::string& value) {
        sql("UPDATE profile_setting SET value = '" + value + "' WHERE key = '" + key + "'");
    }
    void set_cursor(std::int64_t index) { set_setting("queue.current_index", std::to_string(index)); }
    std::string cursor() { return one("SELECT value FROM profile_setting WHERE key = 'queue.current_index'"); }
    std::string queue_rows() { return one("SELECT group_concat(track_id || '@' || position, ',') FROM "
                                          "(SELECT track_id, position FROM queue_item ORDER BY position)"); }

    // The test's stand-in for the library's lookup of an available track.
    tl::expected<std::optional<queue::QueueTrack>, AppError> available_track(std::int64_t id) {
        auto row = text_of(*pool, "SELECT duration_ms FROM track WHERE is_available = 1 AND id = " +
                                      std::to_string(id));
        if (!row) return std::optional<queue::QueueTrack>{};
        queue::QueueTrack t;
        t.id = id;
        t.file_path = "/music/" + std::to_string(id) + ".flac";
        t.duration_ms = std::stoll(*row);
        t.title = "Song " + std::to_string(id);
        t.file_size = 1000;
        return t;
    }

    void set_player(audio::PlayerState s) { engine->state().player_state.store(static_cast<std::uint8_t>(s)); }
    audio::PlayerState player() { return engine->state().state(); }
    void set_position(std::int64_t ms) {
        std::lock_guard lock(engine->state().clock_lock);
        engine->state().rebase_clock(ms);
    }

    // Commands sent to the decoder so far, without waiting.
    std::vector<audio::AudioCmd> sent() {
        std::vector<audio::AudioCmd> out;
        while (auto cmd = decoder_rx->try_recv()) out.push_back(std::move(*cmd));
        return out;
    }
    // The one load sent (failing the test otherwise).
    std::optional<test::LibraryLoad> only_load() {
        auto cmds = sent();
        EXPECT_EQ(cmds.size(), 1U);
        if (cmds.size() != 1) return std::nullopt;
        const auto load = test::as_library_load(cmds[0]);
        EXPECT_TRUE(load);
        return load;
    }
    // Closes the channel, so that every later send fails.
    void close_decoder() { decoder_rx.reset(); }

    std::vector<framework::Event> events_named(const std::string& name) {
        std::lock_guard lock(events_mutex);
        std::vector<framework::Event> out;
        for (const auto& e : events)
            if (e.name == name) out.push_back(e);
        return out;
    }

    // Runs `action` on a thread while the test holds the engine's action lock, and
    // lets a newer selection claim its intent once the action waits for that
    // lock: by then it has taken its own intent and read all it reads before the
    // lock (a parked load, a resume point). Claimed any earlier, the newer intent
    // could meet the action before those reads and send it down another path.
    template <class Fn>
    void overtake_while_waiting(Fn action) {
        auto& playback = engine->state();
        std::thread runner;
        bool waited = false;
        {
            auto held = engine->action_lock();
            runner = std::thread(action);
            waited = wait_until([&] { return has_waiter(*held.mutex()); });
            if (waited) {
                const auto newer = playback.intent_counter.fetch_add(1) + 1;
                playback.newest_intent.store(newer);
            }
        }
        runner.join();
        ASSERT_TRUE(waited) << "the action never waited for the action lock";
    }
    // Whether a thread waits for `held`, which the caller holds: glibc marks the
    // lock word of a normal mutex 2 once a second thread has asked for it.
    static bool has_waiter(std::mutex& held) {
        return __atomic_load_n(&held.native_handle()->__data.__lock, __ATOMIC_ACQUIRE) == 2;
    }

    std::size_t logged(std::string_view text) { return LogCapture::instance().count(text); }

    DataRoot root;
    std::shared_ptr<AppState> state;
    std::shared_ptr<db::Pool> pool;
    framework::AppHandle app;
    std::shared_ptr<audio::AudioEngine> engine;
    std::unique_ptr<audio::CommandReceiver> decoder_rx;
    std::shared_ptr<player_actions::ActionState> actions;
    std::shared_ptr<player_actions::Collaborators> others;
    std::mutex events_mutex;
    std::vector<framework::Event> events;
    framework::Subscription events_sub;
};

}  // namespace larkspin::test
