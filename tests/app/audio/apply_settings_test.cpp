// Stored sound settings reach the engine at start-up: defaults for an empty
// profile, stored values with their rules, nothing without an active profile.
#include "app/audio/apply_settings.hpp"

#include <gtest/gtest.h>

#include <array>

#include "app/startup/engine_start.hpp"
#include "app/state/app_state.hpp"
#include "app/state/app_state_init.hpp"
#include "../state/state_fixture.hpp"
#include "core/audio/engine/engine.hpp"
#include "platform/framework/app_handle.hpp"
#include "support/first_start.hpp"
#include "support/scoped_env.hpp"

namespace larkspin {
namespace {

// Provides a seeded profile and its state but no engine: the tests build or start their own,
// because how the settings reach it is what they check.
struct StartupSettings : ::testing::Test {
    void SetUp() override {
        auto seeded = test::seed_data_root(root.paths.data_root(), test::FirstStart::ActiveProfile);
        ASSERT_TRUE(seeded) << seeded.error();
        auto built = state::app_state_init(root.paths);
        ASSERT_TRUE(built) << built.error().to_string();
        state = *built;
        app.state = std::make_shared<framework::ManagedState>();
        app.state->manage(state);
    }

    // Works whether or not the new profile already has the key: an existing row gets the new value
    // and keeps its other columns. Values go in as text, so parsing them is left to the code under
    // test. The pool is looked up on each call, which needs an active profile.
    void store(const std::string& key, const std::string& value) {
        test::run_sql(**state->profile_pool(),
                      "INSERT INTO profile_setting (key, value, value_type, updated_at) VALUES ('" + key + "', '" + value +
                          "', 'string', 1) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    }

    test::DataRoot root;
    std::shared_ptr<AppState> state;
    framework::AppHandle app;
};

TEST_F(StartupSettings, AnEmptyProfileGivesTheDefaults) {
    // Start from values that differ from every default, so each store shows.
    auto [tx, rx] = audio::command_channel();
    // Built directly on a channel, with no decoder started, so the fields checked below are
    // changed by the loading call alone.
    audio::AudioEngine engine(std::move(tx), std::make_shared<audio::PlaybackState>(), {});
    // A new profile seeds some sound rows; this profile has none.
    test::run_sql(**state->profile_pool(), "DELETE FROM profile_setting WHERE key NOT LIKE 'player.last_%'");
    auto& s = engine.state();
    s.volume = 0.2F;
    s.gapless = false;
    s.keep_pitch = false;
    s.replaygain_prevent_clipping = false;
    s.stereo_width = 3;
    s.dsd_precision = 7;
    s.visualizer = false;
    s.speed = 1.7F;
    s.eq.eq_bands[0] = 50;
    engine.pause_on_device_loss = false;
    startup::load_startup_settings(*state, engine);

    EXPECT_EQ(s.volume.load(), 1.0F);
    EXPECT_TRUE(s.gapless.load());
    EXPECT_TRUE(s.keep_pitch.load());
    EXPECT_TRUE(s.replaygain_prevent_clipping.load());
    EXPECT_EQ(s.stereo_width.load(), 100);
    EXPECT_EQ(s.dsd_precision.load(), 256U);
    EXPECT_TRUE(s.visualizer.load());
    EXPECT_EQ(s.speed.load(), 1.0F);
    EXPECT_EQ(s.eq.eq_bands[0].load(), 0);
    EXPECT_EQ(s.eq.eq_enabled.load(), 0);
    // Writing the bands also raises the change flag, even though the values written are the
    // defaults.
    EXPECT_EQ(s.eq.eq_changed.load(), 1);
    EXPECT_TRUE(engine.pause_on_device_loss.load());
    // These four default to off; joined with ||, a single one that is on fails the check.
    EXPECT_FALSE(s.mono.load() || s.normalize.load() || s.dsd_dop.load() || s.automix.load());
}

TEST_F(StartupSettings, StoredValuesReachTheEngineThroughTheirRules) {
    // Volume is stored in percent and held as a fraction, so 75 becomes 0.75.
    store("player.volume", "75");
    // Out of range: the balance is held at -100. The preamp of -20 below is likewise raised to
    // -15.
    store("audio.balance", "-250");
    store("audio.stereo_width", "180");
    // A leading plus sign is accepted, and the text is read as 300.
    store("audio.crossfade_ms", "+300");
    store("audio.dsd_precision", "2048");
    store("audio.pause_on_device_loss", "false");
    // Switches also take digits: 1 turns this one on, and the 0 for the visualizer turns that one
    // off.
    store("audio.replaygain", "1");
    store("audio.replaygain_preamp", "-20");
    store("audio.replaygain_mode", "album");
    store("audio.gapless", "TRUE");  // unusable: stays on
    // Limited to 2.0, and the limited value is what both speed and requested_speed receive.
    store("audio.playback_speed", "3");
    // The upper-case word does switch this setting off, against its default of on, whereas the
    // upper-case word for gapless counts as unusable. The two settings do not share one parsing
    // rule.
    store("audio.keep_pitch", "FALSE");
    store("audio.pitch_semitones", "-4");
    store("audio.eq_enabled", "true");
    // Bands are given in dB and held as whole tenths: -2.5 becomes -25, while 0.04 is 0.4 of a
    // tenth and becomes 0. Bands beyond the end of the list are set to 0.
    store("audio.eq_bands", "[20, -2.5, 0.04]");
    store("ui.visualizer", "0");

    // No sound server, so the settings land without any output.
    const test::ScopedEnv no_server("PULSE_SERVER", "unix:" + (root.tmp.path() / "absent").string());
    // Loads the settings, starts the decoder and registers the engine in app.state, where the next
    // line must find the same object. The environment has to be changed before this call.
    auto engine = startup::start_engine(app, state);
    ASSERT_EQ(app.state->try_get<audio::AudioEngine>(), engine);
    const auto& s = engine->state();
    EXPECT_EQ(s.volume.load(), 0.75F);
    EXPECT_EQ(s.balance.load(), -100);
    EXPECT_EQ(s.stereo_width.load(), 180);
    EXPECT_EQ(s.crossfade_ms.load(), 300U);
    EXPECT_EQ(s.dsd_precision.load(), 2048U);
    EXPECT_FALSE(engine->pause_on_device_loss.load());
    EXPECT_TRUE(s.replaygain_enabled.load());
    EXPECT_EQ(s.replaygain_preamp_db.load(), -15.0F);
    EXPECT_EQ(s.replaygain_mode.load(), 2);
    EXPECT_TRUE(s.gapless.load());
    EXPECT_EQ(s.speed.load(), 2.0F);
    EXPECT_EQ(s.requested_speed.load(), 2.0F);
    EXPECT_FALSE(s.keep_pitch.load());
    EXPECT_EQ(s.pitch_semitones.load(), -4);
    EXPECT_EQ(s.eq.eq_enabled.load(), 1);
    EXPECT_EQ(s.eq.eq_bands[0].load(), 120);  // clamped to 12 dB, in tenths
    EXPECT_EQ(s.eq.eq_bands[1].load(), -25);
    EXPECT_EQ(s.eq.eq_bands[2].load(), 0);
    EXPECT_EQ(s.eq.eq_bands[5].load(), 0);
    EXPECT_FALSE(s.visualizer.load());

    // The decoder runs without an output too, and takes the commands sent to it.
    EXPECT_TRUE(engine->decoder_running());
    ASSERT_TRUE(engine->send(audio::AudioCmd::Pause{}));
    // Checked right after the send with no wait between them, so the flag must be up by the time
    // send() returns.
    EXPECT_TRUE(engine->user_paused());
    engine->shutdown(std::chrono::steady_clock::now() + std::chrono::seconds(2));
    EXPECT_FALSE(engine->decoder_running());
}

// The profile switch hands over the new profile's pool itself.
TEST_F(StartupSettings, TheGivenPoolsValuesReachTheEngine) {
    store("player.volume", "40");
    store("audio.eq_bands", "[1, 2, 3]");
    auto [tx, rx] = audio::command_channel();
    audio::AudioEngine engine(std::move(tx), std::make_shared<audio::PlaybackState>(), {});
    // Takes the pool directly instead of looking up the active profile, as a caller needs when it
    // already holds the pool to read from.
    settings::apply_player_settings(**state->profile_pool(), engine);
    const auto& s = engine.state();
    EXPECT_EQ(s.volume.load(), 0.4F);
    // Whole dB times ten, then zeros for the bands the stored list does not reach.
    const std::array<int, 6> tenths = {10, 20, 30, 0, 0, 0};
    for (std::size_t i = 0; i < tenths.size(); ++i) EXPECT_EQ(s.eq.eq_bands[i].load(), tenths[i]) << i;
    EXPECT_EQ(s.eq.eq_changed.load(), 1);
}

TEST_F(StartupSettings, NoActiveProfileKeepsTheBuiltInValues) {
    // Empties the slot, so loading finds no profile to read from.
    state->profile_slot().replace(std::nullopt);
    auto [tx, rx] = audio::command_channel();
    audio::AudioEngine engine(std::move(tx), std::make_shared<audio::PlaybackState>(), {});
    // Differs from the 1.0 that an empty profile would give, so the check tells "left alone" from
    // "reset to the default".
    engine.state().volume = 0.3F;
    startup::load_startup_settings(*state, engine);
    EXPECT_EQ(engine.state().volume.load(), 0.3F);
}

}  // namespace
}  // namespace larkspin
