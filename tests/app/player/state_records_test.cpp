// The player's state and sound records: JSON form with every key, the snapshot
// position arithmetic, setting texts, the A-B loop and the preset table.
#include "app/player/state_records.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "app/player/eq_presets.hpp"
#include "app/preferences/profile_setting_read.hpp"
#include "core/audio/playback_state.hpp"
#include "core/audio/engine/now_playing_records.hpp"
#include "core/audio/live/timeshift_status.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::player {
namespace {

// The whole text is compared, so the key order, the null for an absent current track and the
// lower-case words for the enums are all fixed here. A new field in the record needs its place in
// the expected string.
TEST(PlayerRecords, SnapshotWritesEveryKeyInOrder) {
    PlayerStateSnapshot s;
    s.state = state_name(9);  // unknown state numbers read as idle
    s.shuffle_mode = ShuffleName::Tracks;
    // The flag is a field of its own and is derived from the mode here so that both keys agree:
    // Tracks is not Off, which gives true.
    s.shuffle = s.shuffle_mode != ShuffleName::Off;
    s.output_mode = OutputMode::ExclusiveRefused;
    EXPECT_EQ(wire::to_json(s),
              "{\"state\":\"idle\",\"position_ms\":0,\"volume\":1.0,\"sample_rate\":0,\"channels\":0,\"shuffle\":true,"
              "\"shuffle_mode\":\"tracks\",\"repeat_mode\":\"off\",\"current_track\":null,\"dop_active\":false,"
              "\"exclusive_active\":false,\"output_mode\":\"exclusive-refused\"}");
}

// The engine's clock, which "position_ms" is read from.
TEST(PlayerRecords, SnapshotPosition) {
    // The position is the base plus the time of the samples written since then, scaled by the
    // speed. Samples are counted across channels: in the first row 96'500 - 500 = 96'000 samples
    // at 48'000 * 2 per second last 1000 ms, and the base of 1000 makes it 2000.
    struct Case {
        const char* name;
        std::int64_t base_position_ms;
        std::uint64_t written_samples;
        // The sample count that belongs to the base position; only samples written beyond it add
        // time.
        std::uint64_t base_samples;
        std::uint32_t sample_rate;
        std::uint16_t channels;
        float speed;
        std::uint64_t expected;
    };
    // A rate and channel count of zero are each taken as one, so 7 samples become 7000 ms on top
    // of the base of 100. In the negative row -5000 + 1000 = -4000 is cut to 0, where a plain
    // conversion to unsigned would give a huge position.
    const Case cases[] = {
        {"stereo 48 kHz", 1000, 96'000 + 500, 500, 48'000, 2, 1.0F, 2000},
        {"no rate and no channels divides by one", 100, 7, 0, 0, 0, 1.0F, 7100},
        {"half speed halves the elapsed time", 0, 96'000, 0, 48'000, 2, 0.5F, 500},
        {"negative sum is 0", -5000, 96'000, 0, 48'000, 2, 1.0F, 0},
        {"NaN speed adds nothing", 300, 96'000, 0, 48'000, 2, std::numeric_limits<float>::quiet_NaN(), 300},
    };
    for (const auto& c : cases) {
        audio::PlaybackState clock;
        clock.base_position_ms = c.base_position_ms;
        clock.output_samples = c.written_samples;
        clock.base_samples = c.base_samples;
        clock.sample_rate = c.sample_rate;
        clock.channels = c.channels;
        clock.speed = c.speed;
        EXPECT_EQ(clock.snapshot().position_ms, c.expected) << c.name;
    }
}

TEST(PlayerRecords, SettingTexts) {
    // Only a whole number counts, with or without a plus sign. "2.5" is refused entirely and gives
    // 0, not the 2 before the point.
    EXPECT_EQ(crossfade_setting_ms("2500"), 2500);
    EXPECT_EQ(crossfade_setting_ms("+2500"), 2500);
    EXPECT_EQ(crossfade_setting_ms("2.5"), 0);
    EXPECT_EQ(crossfade_setting_ms(""), 0);
    EXPECT_EQ(crossfade_setting_ms(std::nullopt), 0);
    // "playback.keep_awake" is read with a fallback of true.
    EXPECT_FALSE(preferences::switch_or("0", true));
    // With a fallback of true, a false result can only come from the stored text itself.
    EXPECT_FALSE(preferences::switch_or("false", true));
    EXPECT_TRUE(preferences::switch_or("yes", true));
    EXPECT_TRUE(preferences::switch_or(std::nullopt, true));
}

TEST(PlayerRecords, AbLoopAndTimeshiftForms) {
    // A point of 0 counts as not set and is written as null, so a loop can have an end without a
    // start.
    EXPECT_EQ(wire::to_json(AbLoop::from_points(0, 0)), "{\"a_ms\":null,\"b_ms\":null}");
    EXPECT_EQ(wire::to_json(AbLoop::from_points(0, 9000)), "{\"a_ms\":null,\"b_ms\":9000}");
    EXPECT_EQ(wire::to_json(live::RadioTimeshift{-2, 1500, std::nullopt}),
              "{\"track_id\":-2,\"behind_ms\":1500,\"capacity_ms\":null}");
}

TEST(PlayerRecords, AudioSettingsKeys) {
    const std::string json = wire::to_json(AudioSettings{});
    // A find result of 0 means that the text begins with these keys, which fixes their order as
    // well as their defaults.
    EXPECT_EQ(json.find("{\"normalize\":false,\"mono\":false,\"balance\":0,\"stereo_width\":100,\"crossfade_ms\":0,"),
              0U);
    EXPECT_NE(json.find("\"replaygain_mode\":\"auto\""), std::string::npos);
    // The closing brace in the searched text makes this the last key.
    EXPECT_NE(json.find("\"keep_awake\":true}"), std::string::npos);
}

// Every one of the sixteen keys, in order, with values that differ from the
// defaults so that a swapped pair of keys shows.
TEST(PlayerRecords, AudioSettingsWritesEveryKeyInOrder) {
    // The fields not assigned below keep their defaults: mono and match_source_rate are expected
    // as false, keep_awake as true.
    AudioSettings a;
    a.normalize = true;
    a.balance = -40;
    a.stereo_width = 150;
    a.crossfade_ms = 2500;
    a.replaygain = true;
    a.replaygain_preamp_db = 2.5F;
    // A whole float keeps its ".0" in the JSON, while integer fields such as balance are written
    // without one.
    a.replaygain_fallback_db = -6.0F;
    a.replaygain_prevent_clipping = false;
    a.replaygain_mode = ReplayGainModeName::Album;
    a.gapless = false;
    a.dsd_taps = 1024;
    a.dsd_dop = true;
    a.pause_on_device_loss = false;
    EXPECT_EQ(wire::to_json(a),
              "{\"normalize\":true,\"mono\":false,\"balance\":-40,\"stereo_width\":150,\"crossfade_ms\":2500,"
              "\"replaygain\":true,\"replaygain_preamp_db\":2.5,\"replaygain_fallback_db\":-6.0,"
              "\"replaygain_prevent_clipping\":false,\"replaygain_mode\":\"album\",\"gapless\":false,"
              "\"dsd_taps\":1024,\"dsd_dop\":true,\"match_source_rate\":false,\"pause_on_device_loss\":false,"
              "\"keep_awake\":true}");
}

TEST(PlayerRecords, EqPresets) {
    EXPECT_EQ(eq::find_preset("rock"), (EqPresetGains{5, 4, 3, -1, 1, 5}));
    EXPECT_EQ(eq::find_preset("acoustic"), (EqPresetGains{5, 4.5F, 3.5F, 1, 1.5F, 3}));
    // Keys match exactly: neither letter case nor a leading space is forgiven.
    EXPECT_FALSE(eq::find_preset("Rock"));
    EXPECT_FALSE(eq::find_preset(" rock"));
    EXPECT_EQ(unknown_eq_preset_text("Rock"), "unknown EQ preset: Rock");
    // The table the look-up reads, in the interface's order.
    ASSERT_EQ(audio::kEqPresets.size(), 20U);
    EXPECT_EQ(audio::kEqPresets.front().key, "flat");
    EXPECT_EQ(audio::kEqPresets.back().key, "treble_booster");
    // Finds each row through its own key, so two rows that shared a key but not their gains would
    // fail here.
    for (const auto& preset : audio::kEqPresets)
        EXPECT_EQ(eq::find_preset(preset.key), preset.gains) << preset.key;
}

}  // namespace
}  // namespace larkspin::player
