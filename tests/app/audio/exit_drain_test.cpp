// The audio side of the exit against a real data root: the resume point rows of
// the active profile, the decoder wait and its 2 s budget, and the analytics flush
// that follows it only when the decoder has ended.
#include "app/audio/exit_drain.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/audio/analytics/start.hpp"
#include "app/startup/engine_start.hpp"
#include "app/state/app_state.hpp"
#include "app/state/app_state_init.hpp"
#include "../state/state_fixture.hpp"
#include "core/audio/engine/engine.hpp"
#include "platform/framework/app_handle.hpp"
#include "support/first_start.hpp"
#include "support/log_capture.hpp"
#include "support/profile_switch_hold.hpp"

namespace larkspin {
namespace {

using namespace std::chrono_literals;
using audio::AudioEngine;

struct ExitDrain : ::testing::Test {
    void SetUp() override {
        auto seeded = test::seed_data_root(root.paths.data_root(), test::FirstStart::ActiveProfile);
        ASSERT_TRUE(seeded) << seeded.error();
        auto built = state::app_state_init(root.paths);
        ASSERT_TRUE(built) << built.error().to_string();
        state = *built;
        app.state = std::make_shared<framework::ManagedState>();
        app.events = framework::EventBus::create();
        app.state->manage(state);
        engine = startup::start_engine(app, state);
        ASSERT_TRUE(engine);
    }

    std::string stored() const {
        auto leased = state->profile_pool();
        if (!leased) return "no profile";
        return test::text_of(**leased, "SELECT (SELECT value FROM profile_setting WHERE key = 'player.last_track_id') "
                                       "|| '|' || (SELECT value FROM profile_setting WHERE key = "
                                       "'player.last_position_ms')")
            .value_or("missing");
    }

    // `track` playing at `ms` of a 48 kHz stereo stream at normal speed.
    void playing(std::int64_t track, std::uint64_t ms) {
        auto& s = engine->state();
        s.clock_track_id.store(track);
        s.sample_rate.store(48000);
        s.channels.store(2);
        s.output_samples.store(ms * 96);
    }

    // An analytics channel whose receiving end the test holds, as the exit finds it.
    audio::AnalyticsReceiver analytics_link() {
        auto [tx, rx] = audio::analytics_channel();
        app.state->manage(std::make_shared<analytics::EngineAnalytics>(analytics::EngineAnalytics{std::move(tx), {}}));
        return std::move(rx);
    }

    test::DataRoot root;
    std::shared_ptr<AppState> state;
    framework::AppHandle app;
    std::shared_ptr<AudioEngine> engine;
};

TEST_F(ExitDrain, SavesTheTrackAndPositionPlaying) {
    playing(42, 83'500);
    audio::shutdown_audio(app);
    EXPECT_EQ(stored(), "42|83500");
    EXPECT_TRUE(engine->state().mixing.load());  // no next track is taken any more
}

TEST_F(ExitDrain, ResumePointRows) {
    struct Case {
        const char* name;
        std::int64_t track;
        bool ended;
        float speed;
        std::string rows;
    };
    const std::vector<Case> cases = {
        {"ended track saves position 0", 7, true, 1.0F, "7|0"},
        {"double speed doubles the position", 8, false, 2.0F, "8|20000"},
        {"stream or episode id leaves the rows", -3, false, 1.0F, "0|0"},
        {"nothing loaded leaves the rows", 0, false, 1.0F, "0|0"},
    };
    for (const auto& c : cases) {
        test::run_sql(**state->profile_pool(), "UPDATE profile_setting SET value = '0' WHERE key LIKE 'player.last_%'");
        auto s = std::make_shared<framework::ManagedState>();
        framework::AppHandle one{.events = app.events, .state = s};
        s->manage(state);
        auto e = startup::start_engine(one, state);
        e->state().clock_track_id.store(c.track);
        e->state().sample_rate.store(1000);
        e->state().channels.store(1);
        e->state().output_samples.store(10'000);
        e->state().speed.store(c.speed);
        e->state().ended.store(c.ended);
        audio::shutdown_audio(one);
        EXPECT_EQ(stored(), c.rows) << c.name;
    }
}

TEST_F(ExitDrain, ProfileSwitchUnderWayWritesNothing) {
    playing(42, 1000);
    test::ProfileSwitchHold hold(*state);
    audio::shutdown_audio(app);  // does not wait for the switch
    hold.release();
    EXPECT_EQ(stored(), "0|0");
}

TEST_F(ExitDrain, MissingRowsAreNotInserted) {
    test::run_sql(**state->profile_pool(), "DELETE FROM profile_setting WHERE key LIKE 'player.last_%'");
    playing(42, 1000);
    audio::shutdown_audio(app);
    EXPECT_EQ(test::text_of(**state->profile_pool(), "SELECT count(*) FROM profile_setting WHERE key LIKE 'player.last_%'"),
              "0");
}

TEST_F(ExitDrain, ADecoderThatNeverEndsDelaysTheExitByTheBudgetOnlyAndTheFlushIsWarnedOfAtOnce) {
    auto& logs = test::LogCapture::instance();
    // Both exit warnings are the engine's own records.
    constexpr const char* kUndrained = "larkspin_lib::audio::engine: analytics not drained at exit; last play may be lost";
    constexpr const char* kStuck = "larkspin_lib::audio::engine: decoder still running at exit; last play not credited";
    const auto undrained = logs.count(kUndrained);
    const auto stuck = logs.count(kStuck);
    auto rx = analytics_link();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto thread = audio::DecoderThread::spawn("stuck-decoder", [stop] {
        while (!stop->load()) std::this_thread::sleep_for(5ms);
    });
    ASSERT_TRUE(thread);
    engine->adopt_decoder_thread(std::move(*thread));
    playing(42, 5000);

    const auto start = std::chrono::steady_clock::now();
    audio::shutdown_audio(app);
    const auto took = std::chrono::steady_clock::now() - start;
    stop->store(true);  // the abandoned thread may end now

    EXPECT_GE(took, audio::kExitBudget);
    EXPECT_LT(took, audio::kExitBudget + 1s);
    EXPECT_EQ(stored(), "42|5000");  // saved before the wait began
    // The budget is spent: the flush is posted, nobody waits for it, and both
    // warnings say what is lost.
    EXPECT_EQ(logs.count(kStuck), stuck + 1);
    EXPECT_EQ(logs.count(kUndrained), undrained + 1);
    const auto posted = rx.try_recv();
    ASSERT_TRUE(posted);
    EXPECT_NE(posted->as<audio::AnalyticsEvent::Flush>(), nullptr);
}

TEST_F(ExitDrain, AnEndedDecoderWaitsForTheFlushAndOnlyThatLong) {
    auto rx = analytics_link();
    std::atomic<bool> answered{false};
    std::thread task([&] {
        // Answers the flush a little later, as a task busy with a last play would.
        auto e = rx.recv_for(3s);
        if (!e) return;
        if (const auto* flush = e->as<audio::AnalyticsEvent::Flush>()) {
            std::this_thread::sleep_for(150ms);
            answered.store(true);
            flush->signal.notify();
        }
    });
    const auto start = std::chrono::steady_clock::now();
    audio::shutdown_audio(app);
    const auto took = std::chrono::steady_clock::now() - start;
    task.join();
    EXPECT_TRUE(answered.load());
    EXPECT_GE(took, 150ms);
    EXPECT_LT(took, audio::kExitBudget);
}

TEST_F(ExitDrain, NoEngineDoesNothing) {
    framework::AppHandle bare{.state = std::make_shared<framework::ManagedState>()};
    bare.state->manage(state);
    audio::shutdown_audio(bare);
    EXPECT_EQ(stored(), "0|0");
}

}  // namespace
}  // namespace larkspin
