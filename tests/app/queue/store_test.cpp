// The queue store on a real profile database: cursor arithmetic under the repeat
// modes, skipping of unreadable entries, clamping and the setting reads.
#include "app/queue/store.hpp"

#include <gtest/gtest.h>

#include "../audio/analytics/profile_fixture.hpp"
#include "app/audio/next_track/arm_next.hpp"
#include "app/player/track_gain.hpp"

namespace larkspin {
namespace {

using queue::Direction;
using queue::RepeatMode;

class QueueStore : public test::AnalyticsProfile {
protected:
    void SetUp() override {
        AnalyticsProfile::SetUp();
        for (std::int64_t id : {1, 2, 3, 4}) add_track({.id = id});
    }
    void fill(int n) {
        std::vector<std::tuple<std::int64_t, std::string, std::optional<std::int64_t>>> rows;
        for (int i = 1; i <= n; ++i) rows.emplace_back(i, "manual", std::nullopt);
        queue(rows);
    }
    // "position:track id" of the step, or "none".
    std::string step(Direction d, RepeatMode r) {
        auto s = queue::step_index(*pool, d, r);
        EXPECT_TRUE(s) << s.error().to_string();
        if (!s || !*s) return "none";
        return std::to_string((*s)->first) + ":" + std::to_string((*s)->second.id);
    }
};

TEST_F(QueueStore, StepUnderRepeatModes) {
    fill(3);
    struct Case {
        const char* cursor;
        Direction direction;
        RepeatMode repeat;
        const char* expected;
    };
    const Case cases[] = {
        {"0", Direction::Forward, RepeatMode::Off, "1:2"},
        {"2", Direction::Forward, RepeatMode::Off, "none"},
        {"2", Direction::Forward, RepeatMode::All, "0:1"},
        {"0", Direction::Backward, RepeatMode::All, "2:3"},
        {"0", Direction::Backward, RepeatMode::Off, "0:1"},
        {"1", Direction::Forward, RepeatMode::One, "1:2"},
        {"7", Direction::Backward, RepeatMode::Off, "1:2"},   // clamped to 2 first
        {"-4", Direction::Forward, RepeatMode::Off, "1:2"},   // clamped to 0 first
        {"abc", Direction::Forward, RepeatMode::Off, "1:2"},  // unparsable counts as 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cursor) + " -> " + c.expected);
        sql(std::string("UPDATE profile_setting SET value = '") + c.cursor + "' WHERE key = 'queue.current_index'");
        EXPECT_EQ(step(c.direction, c.repeat), c.expected);
    }
}

TEST_F(QueueStore, EmptyQueueHasNoEntries) {
    EXPECT_EQ(step(Direction::Forward, RepeatMode::All), "none");
    EXPECT_EQ(queue::current_index(*pool), 0);
    auto current = queue::current_track(*pool);
    ASSERT_TRUE(current);
    EXPECT_FALSE(*current);
}

TEST_F(QueueStore, CurrentTrackClampsTheCursor) {
    fill(3);
    set_cursor(7);
    EXPECT_EQ(queue::current_index(*pool), 2);
    EXPECT_EQ((*queue::current_track(*pool))->id, 3);
    sql("UPDATE profile_setting SET value = 'abc' WHERE key = 'queue.current_index'");
    EXPECT_FALSE(*queue::current_track(*pool));
    EXPECT_EQ(queue::current_index(*pool), 0);
}

TEST_F(QueueStore, UnreadableEntriesAreSkipped) {
    fill(4);
    sql("UPDATE track SET file_path = 'lsnet://9/a' || id WHERE id IN (2, 3)");
    set_cursor(0);
    EXPECT_EQ(step(Direction::Forward, RepeatMode::Off), "3:4");
    sql("UPDATE track SET file_path = 'lsnet://9/b' || id");
    EXPECT_EQ(step(Direction::Forward, RepeatMode::All), "none");  // stops after count entries
    set_cursor(1);
    EXPECT_EQ(step(Direction::Forward, RepeatMode::One), "none");
}

TEST_F(QueueStore, CursorWriteAndRepeatRead) {
    fill(2);
    ASSERT_TRUE(queue::set_current_index(*pool, 1));
    EXPECT_EQ(cursor(), "1");
    const std::pair<const char*, RepeatMode> modes[] = {
        {"all", RepeatMode::All}, {"one", RepeatMode::One}, {"off", RepeatMode::Off}, {"ALL", RepeatMode::Off}};
    for (const auto& [text, mode] : modes) {
        set_repeat(text);
        EXPECT_EQ(queue::load_repeat_mode(*pool), mode) << text;
    }
    sql("DELETE FROM profile_setting WHERE key = 'player.repeat_mode'");
    EXPECT_EQ(queue::load_repeat_mode(*pool), RepeatMode::Off);
}

TEST_F(QueueStore, IntegerSettingText) {
    const std::pair<std::optional<std::string>, std::optional<std::int64_t>> cases[] = {
        {"42", 42},
        {"+7", 7},
        {"-3", -3},
        {"", std::nullopt},
        {"-", std::nullopt},
        {" 1", std::nullopt},
        {"1.5", std::nullopt},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(queue::parse_int_setting(text), expected) << text.value_or("none");
}

TEST_F(QueueStore, TrackGainPrefersTagsAndFlagsUntrustedPeaks) {
    sql("UPDATE track SET rg_track_gain_db = -6.5, rg_album_gain_db = -7 WHERE id = 1");
    sql("INSERT INTO track_analysis (track_id, analyzed_at, replay_gain_db, peak, analysis_version) "
        "VALUES (1, 0, -3, 0.9, 3), (2, 0, -2, 0.8, 4)");
    auto one_gain = player::load_track_gain(*pool, 1);
    ASSERT_TRUE(one_gain);
    EXPECT_EQ(one_gain->track_gain_db, -6.5);
    EXPECT_EQ(one_gain->track_peak, 0.9);  // the analysis fills the missing tag
    EXPECT_EQ(one_gain->album_gain_db, -7.0);
    EXPECT_TRUE(one_gain->peak_untrusted);  // no tag peak, analysis of another version
    auto two = player::load_track_gain(*pool, 2);
    EXPECT_FALSE(two->peak_untrusted);
    EXPECT_EQ(two->track_gain_db, -2.0);
    EXPECT_TRUE(player::load_track_gain(*pool, 3)->peak_untrusted);  // no analysis at all
    EXPECT_EQ(*player::load_track_gain(*pool, 99), audio::TrackGain{});
}

TEST(NextTrackLength, TempoMatchedCrossfade) {
    struct Case {
        double a;
        double b;
        std::uint32_t expected;
    };
    const Case cases[] = {{120, 128, 6000}, {120, 140, 4500}, {120, 160, 3000}, {120, 200, 1800}};
    for (const auto& c : cases)
        EXPECT_EQ(next_track::tempo_matched_length(6000, c.a, 0.9, c.b, 0.5), c.expected) << c.a << " " << c.b;
    EXPECT_EQ(next_track::tempo_matched_length(1000, 100, 0.9, 200, 0.9), 1000U);  // never below min(len, 1500)
    EXPECT_EQ(next_track::tempo_matched_length(6000, 120, 0.3, 120, 0.9), 0U);     // low confidence
    EXPECT_EQ(next_track::tempo_matched_length(6000, std::nullopt, 0.9, 120, 0.9), 0U);
}

}  // namespace
}  // namespace larkspin
