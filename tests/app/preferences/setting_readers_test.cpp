/*
 * Tests how stored setting texts become typed values, from the bottom up. First come the text
 * parsers alone, then read_player_settings, which picks out rows and clamps or defaults them, and
 * last the single-row readers and the writer. The database tests start from an empty setting
 * table, so each value seen comes from a row the test stored or from a default. A failed read must
 * look like a missing row to the caller and show up only in the log, while a failed write is
 * returned as an error and logged too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "app/db/db_fixture.hpp"
#include "empty_profile_settings.hpp"
#include "app/preferences/player_settings.hpp"
#include "app/preferences/profile_setting_read.hpp"
#include "app/preferences/profile_setting_write.hpp"
#include "app/preferences/setting_text.hpp"
#include "core/base/clock.hpp"
#include "support/log_capture.hpp"
#include "support/migration_folder.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

using preferences::PlayerSettings;
using preferences::ReplayGainMode;

// The three parsers share one grammar and differ only in range. 4294967295 is the largest 32-bit
// unsigned value, so it fits u32 and i64 but not i32; one more fits i64 alone. Out of range means
// no value: nothing is clamped or wrapped at this level.
TEST(SettingText, IntegersTakeOneOptionalSignAndDigitsOnly) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> i64;
        std::optional<std::int32_t> i32;
        std::optional<std::uint32_t> u32;
    };
    // "8O" ends in the letter O and not in a zero. The signs are covered alone, doubled and mixed,
    // because at most one sign is allowed and digits must follow it.
    const Case cases[] = {
        {"80", 80, 80, 80u},
        {"+1500", 1500, 1500, 1500u},
        {"-5", -5, -5, std::nullopt},
        {"0", 0, 0, 0u},
        {"", std::nullopt, std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt, std::nullopt},
        {"+-5", std::nullopt, std::nullopt, std::nullopt},
        {"--5", std::nullopt, std::nullopt, std::nullopt},
        {" 5", std::nullopt, std::nullopt, std::nullopt},
        {"5 ", std::nullopt, std::nullopt, std::nullopt},
        {"0.5", std::nullopt, std::nullopt, std::nullopt},
        {"8O", std::nullopt, std::nullopt, std::nullopt},
        {"3e2", std::nullopt, std::nullopt, std::nullopt},
        {"4294967295", 4294967295LL, std::nullopt, 4294967295u},
        {"4294967296", 4294967296LL, std::nullopt, std::nullopt},
        {"-2147483648", -2147483648LL, std::numeric_limits<std::int32_t>::min(), std::nullopt},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max(), std::nullopt, std::nullopt},
        {"9223372036854775808", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(setting_text::parse_i64(c.text), c.i64) << "'" << c.text << "'";
        EXPECT_EQ(setting_text::parse_i32(c.text), c.i32) << "'" << c.text << "'";
        EXPECT_EQ(setting_text::parse_u32(c.text), c.u32) << "'" << c.text << "'";
    }
}

// A digit is needed on at least one side of the point, so ".5" and "5." are read but "." is not.
// Hexadecimal and "nan(1)", which C's strtod accepts, are refused here, and so is a decimal comma.
TEST(SettingText, FloatsFollowTheDecimalGrammar) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"1.5", 1.5},   {"-7.5", -7.5}, {"+3", 3.0},   {".5", 0.5},        {"5.", 5.0},
        {"1e2", 100.0}, {"1E-1", 0.1},  {"-0", -0.0},  {"", std::nullopt}, {" 1.5", std::nullopt},
        {"1.5 ", std::nullopt},         {"0x10", std::nullopt},            {"1e", std::nullopt},
        {".", std::nullopt},            {"1.2.3", std::nullopt},           {"abc", std::nullopt},
        {"nan(1)", std::nullopt},       {"1,5", std::nullopt},
    };
    for (const auto& [text, want] : cases) {
        EXPECT_EQ(setting_text::parse_f64(text), want) << "'" << text << "'";
        const auto f = setting_text::parse_f32(text);
        // Stops before the next line would dereference a value that only one side has.
        ASSERT_EQ(f.has_value(), want.has_value()) << "'" << text << "'";
        // The float result is compared with the double rounded to float, because a value such as
        // 0.1 differs between the two types.
        if (f) { EXPECT_FLOAT_EQ(*f, static_cast<float>(*want)) << "'" << text << "'"; }
    }
    // Non-finite texts read; what they mean is the caller's business.
    for (const char* text : {"inf", "-INF", "Infinity", "NaN", "nan", "1e39"}) {
        // 1e39 is above the largest float, about 3.4e38, so it comes back as infinity and not as
        // "no value". This differs from the integer parsers, where overflow gives nothing.
        const auto f = setting_text::parse_f32(text);
        ASSERT_TRUE(f) << text;
        EXPECT_FALSE(std::isfinite(*f)) << text;
    }
    // Too small for a float, so it is read as zero and still counts as a number.
    EXPECT_EQ(setting_text::parse_f32("1e-50"), 0.0F);
}

// A nullopt in the second column means that the text decides nothing and the fallback is returned.
TEST(SettingText, SwitchesTakeOnlyTheExactTexts) {
    const std::pair<std::optional<std::string_view>, std::optional<bool>> cases[] = {
        {"true", true},   {"1", true},     {"false", false},      {"0", false},         {"TRUE", std::nullopt},
        {"yes", std::nullopt}, {"", std::nullopt}, {" true", std::nullopt}, {"False", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [text, want] : cases) {
        // Both fallbacks are tried, because with one alone an ignored text could not be told from
        // a text read as that same value.
        for (const bool fallback : {false, true}) {
            EXPECT_EQ(preferences::switch_or(text, fallback), want.value_or(fallback))
                << (text ? std::string(*text) : "absent") << " fallback " << fallback;
        }
    }
}

// A migrated profile database with no sound-setting rows at all.
class StoredSoundSettings : public test::EmptyProfileSettings {};

// Comparing with PlayerSettings{} shows that the reader adds nothing of its own. The literal
// values after it pin the defaults themselves, which the first comparison would follow if they
// were changed.
TEST_F(StoredSoundSettings, NoRowsGiveEveryDefault) {
    const PlayerSettings s = preferences::read_player_settings(*pool);
    EXPECT_EQ(s, PlayerSettings{});
    EXPECT_EQ(s.volume, 1.0F);
    EXPECT_EQ(s.stereo_width, 100);
    EXPECT_EQ(s.dsd_precision, 256u);
    EXPECT_TRUE(s.replaygain_prevent_clipping);
    EXPECT_TRUE(s.gapless);
    EXPECT_EQ(s.playback_speed, 1.0F);
    EXPECT_TRUE(s.keep_pitch);
    EXPECT_TRUE(s.pause_on_device_loss);
    EXPECT_TRUE(s.keep_awake);
    EXPECT_TRUE(s.visualizer);
    EXPECT_EQ(s.eq_bands, (std::array<float, 6>{}));
}

// Stores one row at a time and looks at the field it feeds. Two outcomes must be kept apart: a
// number outside the range moves to the nearest limit, while a text that cannot be parsed gives
// the default. For the stereo width, "999" gives 200 and "abc" gives 100.
TEST_F(StoredSoundSettings, EachValueIsParsedClampedOrDefaulted) {
    using Check = std::function<void(const PlayerSettings&)>;
    struct Case {
        const char* key;
        const char* stored;
        Check check;
    };
    // Takes v by value because the returned check runs long after this call has ended. The
    // comparison allows for rounding, since 0.8 has no exact float form.
    const auto volume = [](float v) { return Check([v](const PlayerSettings& s) { EXPECT_FLOAT_EQ(s.volume, v); }); };
    // Volume is stored as a whole percentage: "80" gives 0.8, "250" is cut to 1.0, and "0.5" is no
    // integer and gives the default 1.0. Balance "99999999999" does not fit 32 bits, so it gives 0
    // and not the limit. Crossfade "90000" is kept as it is, and "-1" cannot be unsigned, so it
    // gives 0. A precision of "512" falls back to 256, while 1024 and 2048 are kept. Equalizer
    // lists are padded with zeros or cut to six values without clamping; one element that is not a
    // number discards the whole list.
    const Case cases[] = {
        {"player.volume", "80", volume(0.8F)},
        {"player.volume", "250", volume(1.0F)},
        {"player.volume", "-5", volume(0.0F)},
        {"player.volume", "8O", volume(1.0F)},
        {"player.volume", "0.5", volume(1.0F)},
        {"audio.balance", "-150", [](const PlayerSettings& s) { EXPECT_EQ(s.balance, -100); }},
        {"audio.balance", "loud", [](const PlayerSettings& s) { EXPECT_EQ(s.balance, 0); }},
        {"audio.balance", "99999999999", [](const PlayerSettings& s) { EXPECT_EQ(s.balance, 0); }},
        {"audio.stereo_width", "-3", [](const PlayerSettings& s) { EXPECT_EQ(s.stereo_width, 0); }},
        {"audio.stereo_width", "999", [](const PlayerSettings& s) { EXPECT_EQ(s.stereo_width, 200); }},
        {"audio.stereo_width", "abc", [](const PlayerSettings& s) { EXPECT_EQ(s.stereo_width, 100); }},
        {"audio.crossfade_ms", "+1500", [](const PlayerSettings& s) { EXPECT_EQ(s.crossfade_ms, 1500u); }},
        {"audio.crossfade_ms", "90000", [](const PlayerSettings& s) { EXPECT_EQ(s.crossfade_ms, 90000u); }},
        {"audio.crossfade_ms", "-1", [](const PlayerSettings& s) { EXPECT_EQ(s.crossfade_ms, 0u); }},
        {"audio.crossfade_ms", "3e2", [](const PlayerSettings& s) { EXPECT_EQ(s.crossfade_ms, 0u); }},
        {"audio.dsd_precision", "512", [](const PlayerSettings& s) { EXPECT_EQ(s.dsd_precision, 256u); }},
        {"audio.dsd_precision", "1024", [](const PlayerSettings& s) { EXPECT_EQ(s.dsd_precision, 1024u); }},
        {"audio.dsd_precision", "2048", [](const PlayerSettings& s) { EXPECT_EQ(s.dsd_precision, 2048u); }},
        {"audio.dsd_precision", "-256", [](const PlayerSettings& s) { EXPECT_EQ(s.dsd_precision, 256u); }},
        {"audio.replaygain_preamp", "20", [](const PlayerSettings& s) { EXPECT_EQ(s.replaygain_preamp, 15.0F); }},
        {"audio.replaygain_preamp", "-20", [](const PlayerSettings& s) { EXPECT_EQ(s.replaygain_preamp, -15.0F); }},
        {"audio.replaygain_preamp", "inf", [](const PlayerSettings& s) { EXPECT_EQ(s.replaygain_preamp, 0.0F); }},
        {"audio.replaygain_preamp", "-7.5", [](const PlayerSettings& s) { EXPECT_EQ(s.replaygain_preamp, -7.5F); }},
        {"audio.replaygain_fallback", "-3.25",
         [](const PlayerSettings& s) { EXPECT_EQ(s.replaygain_fallback, -3.25F); }},
        {"audio.playback_speed", "3", [](const PlayerSettings& s) { EXPECT_EQ(s.playback_speed, 2.0F); }},
        {"audio.playback_speed", "0.1", [](const PlayerSettings& s) { EXPECT_EQ(s.playback_speed, 0.5F); }},
        {"audio.playback_speed", "NaN", [](const PlayerSettings& s) { EXPECT_EQ(s.playback_speed, 1.0F); }},
        {"audio.playback_speed", "1.25", [](const PlayerSettings& s) { EXPECT_EQ(s.playback_speed, 1.25F); }},
        {"audio.keep_pitch", "FALSE", [](const PlayerSettings& s) { EXPECT_FALSE(s.keep_pitch); }},
        {"audio.keep_pitch", "0", [](const PlayerSettings& s) { EXPECT_FALSE(s.keep_pitch); }},
        {"audio.keep_pitch", "no", [](const PlayerSettings& s) { EXPECT_TRUE(s.keep_pitch); }},
        {"audio.keep_pitch", "", [](const PlayerSettings& s) { EXPECT_TRUE(s.keep_pitch); }},
        {"audio.pitch_semitones", "-30", [](const PlayerSettings& s) { EXPECT_EQ(s.pitch_semitones, -12); }},
        {"audio.pitch_semitones", "7", [](const PlayerSettings& s) { EXPECT_EQ(s.pitch_semitones, 7); }},
        {"audio.replaygain_mode", "track",
         [](const PlayerSettings& s) { EXPECT_EQ(s.replaygain_mode, ReplayGainMode::Track); }},
        {"audio.replaygain_mode", "album",
         [](const PlayerSettings& s) { EXPECT_EQ(s.replaygain_mode, ReplayGainMode::Album); }},
        {"audio.replaygain_mode", "Album",
         [](const PlayerSettings& s) { EXPECT_EQ(s.replaygain_mode, ReplayGainMode::Auto); }},
        {"audio.gapless", "TRUE", [](const PlayerSettings& s) { EXPECT_TRUE(s.gapless); }},
        {"audio.gapless", "0", [](const PlayerSettings& s) { EXPECT_FALSE(s.gapless); }},
        {"audio.mono", "yes", [](const PlayerSettings& s) { EXPECT_FALSE(s.mono); }},
        {"audio.mono", "1", [](const PlayerSettings& s) { EXPECT_TRUE(s.mono); }},
        {"playback.keep_awake", "false", [](const PlayerSettings& s) { EXPECT_FALSE(s.keep_awake); }},
        {"ui.visualizer", "nope", [](const PlayerSettings& s) { EXPECT_TRUE(s.visualizer); }},
        {"audio.eq_bands", "[1, 2, 3]",
         [](const PlayerSettings& s) { EXPECT_EQ(s.eq_bands, (std::array<float, 6>{1, 2, 3, 0, 0, 0})); }},
        {"audio.eq_bands", " [3, -2.5] ",
         [](const PlayerSettings& s) { EXPECT_EQ(s.eq_bands, (std::array<float, 6>{3, -2.5F, 0, 0, 0, 0})); }},
        {"audio.eq_bands", "[20,1,2,3,4,5,6,7]",
         [](const PlayerSettings& s) { EXPECT_EQ(s.eq_bands, (std::array<float, 6>{20, 1, 2, 3, 4, 5})); }},
        {"audio.eq_bands", "not json", [](const PlayerSettings& s) { EXPECT_EQ(s.eq_bands, (std::array<float, 6>{})); }},
        {"audio.eq_bands", "[1, \"2\"]", [](const PlayerSettings& s) { EXPECT_EQ(s.eq_bands, (std::array<float, 6>{})); }},
        {"audio.eq_bands", "{\"a\":1}", [](const PlayerSettings& s) { EXPECT_EQ(s.eq_bands, (std::array<float, 6>{})); }},
        {"audio.eq_bands", "[1] x", [](const PlayerSettings& s) { EXPECT_EQ(s.eq_bands, (std::array<float, 6>{})); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = '" + c.stored + "'");
        // Removes the row of the case before, so that only the row under test can move a field
        // from its default.
        test::exec(*pool, "DELETE FROM profile_setting");
        store(c.key, c.stored);
        c.check(preferences::read_player_settings(*pool));
    }
}

// A stored switch read from the profile: only the four exact texts decide, and
// neither a missing row nor any other text is logged.
TEST_F(StoredSoundSettings, ABooleanSettingTakesOnlyItsFourExactTexts) {
    // Matching is by exact case and without trimming: "FALSE" and " true" decide nothing and leave
    // the answer to the fallback.
    const std::pair<const char*, std::optional<bool>> cases[] = {
        {"1", true}, {"true", true}, {"0", false}, {"false", false},
        {"FALSE", std::nullopt}, {" true", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [stored, want] : cases) {
        SCOPED_TRACE(stored);
        store("audio.gapless", stored);
        // Asked with both fallbacks. For "0" both calls give false; for "FALSE" they give true and
        // then false.
        EXPECT_EQ(settings::read_bool_setting(*pool, "audio.gapless", true), want.value_or(true));
        EXPECT_EQ(settings::read_bool_setting(*pool, "audio.gapless", false), want.value_or(false));
    }
    // The log capture is one shared instance that may already hold such lines, so the test
    // compares the count before and after instead of expecting zero.
    const auto warned = test::LogCapture::instance().count("reading a profile setting failed");
    // A key without a row is a normal case: the fallback is returned and the count below must not
    // have grown.
    EXPECT_TRUE(settings::read_bool_setting(*pool, "audio.no_such_switch", true));
    EXPECT_EQ(settings::read_setting_or_default(*pool, "audio.no_such_switch"), std::nullopt);
    EXPECT_EQ(test::LogCapture::instance().count("reading a profile setting failed"), warned);
}

// Both stored values differ from the defaults (volume 1.0, gapless on), so a result equal to the
// defaults cannot have come from these rows.
TEST_F(StoredSoundSettings, AFailedReadCountsAsAbsent) {
    store("player.volume", "40");
    store("audio.gapless", "false");
    // With the table gone the read itself fails, which is a different path from finding no row.
    test::exec(*pool, "DROP TABLE profile_setting");
    const std::string warning =
        "warning larkspin_lib::commands::player::settings: reading a profile setting failed, using its default "
        "key=player.volume";
    // Counted just before the read, so that exactly one new line can be expected from it.
    const auto warned = test::LogCapture::instance().count(warning);
    EXPECT_EQ(settings::read_setting_or_default(*pool, "player.volume"), std::nullopt);
    // This check has to stay ahead of read_player_settings, which reads the same key and could log
    // the warning again.
    EXPECT_EQ(test::LogCapture::instance().count(warning), warned + 1) << test::LogCapture::instance().text();
    // One broken table does not stop the whole read: the caller still gets a complete set of
    // defaults.
    EXPECT_EQ(preferences::read_player_settings(*pool), PlayerSettings{});
}

// The writer stamps every write with the clock, replaces value, value type and
// time of a row that exists, and answers (and logs) a failure.
TEST_F(StoredSoundSettings, TheWriterReplacesValueTypeAndTimeOfItsRow) {
    // Asks for the time only where value and type already match, so one comparison covers all
    // three columns.
    const auto row = [&](const char* key) {
        return test::count(*pool, std::string("SELECT updated_at FROM profile_setting WHERE key = '") + key +
                                      "' AND value = '250' AND value_type = 'int'");
    };
    // The clock is fixed by the test. The three times end in 123, 456 and 789, so the stored time
    // tells which write came last.
    clock::ScopedTestClock clock(1'700'000'000'123);
    // The first write uses another text and another type, so the second has to replace both and
    // not the time alone.
    ASSERT_TRUE(settings::upsert_profile_setting(*pool, "audio.stereo_width", "abc", settings::SettingValueType::String));
    clock.set(1'700'000'000'456);
    ASSERT_TRUE(settings::upsert_profile_setting(*pool, "audio.stereo_width", "250", settings::SettingValueType::Int));
    EXPECT_EQ(row("audio.stereo_width"), 1'700'000'000'456);
    clock.set(1'700'000'000'789);
    ASSERT_TRUE(settings::upsert_profile_setting(*pool, "audio.stereo_width", "250", settings::SettingValueType::Int));
    EXPECT_EQ(row("audio.stereo_width"), 1'700'000'000'789);  // the same value still takes the new time
    // Three writes to one key leave a single row.
    EXPECT_EQ(test::count(*pool, "SELECT COUNT(*) FROM profile_setting"), 1);
    // The writer keeps "250" as it was given; the limit of 200 is applied only when the setting is
    // read.
    EXPECT_EQ(preferences::read_player_settings(*pool).stereo_width, 200);

    // From here on a write must fail. The row lambda can no longer be used either, as it queries
    // the same table.
    test::exec(*pool, "DROP TABLE profile_setting");
    const auto warned = test::LogCapture::instance().count("profile setting not saved key=audio.mono");
    const auto failed = settings::upsert_profile_setting(*pool, "audio.mono", "true", settings::SettingValueType::Bool);
    // Stops here if the write succeeded, because error() may be read only on a failed result.
    ASSERT_FALSE(failed);
    // Only the prefix is compared; the rest is the database's own message.
    EXPECT_TRUE(failed.error().to_string().starts_with("database error: ")) << failed.error().to_string();
    // The failure reaches the caller and is also logged, once and with the key.
    EXPECT_EQ(test::LogCapture::instance().count("profile setting not saved key=audio.mono"), warned + 1)
        << test::LogCapture::instance().text();
}

}  // namespace
}  // namespace larkspin
