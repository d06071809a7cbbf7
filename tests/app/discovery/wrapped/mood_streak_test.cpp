#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/discovery/wrapped/mood.hpp"
#include "app/discovery/wrapped/streak.hpp"
#include "app/discovery/wrapped/wrapped_records.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::discovery::wrapped {
namespace {

// A year without plays: every key written, the lists empty, the optional
// records null and the mood's own fields null.
TEST(WrappedReportRecord, AYearWithoutPlays) {
    WrappedReport report;
    report.year = 2024;
    report.by_month = std::vector<MonthListening>(2, MonthListening{});
    report.by_month[1] = MonthListening{3, 540000};
    report.by_hour = {0, 1};
    EXPECT_EQ(wire::to_json(report),
              R"({"year":2024,"total_plays":0,"total_listened_ms":0,"unique_tracks":0,"unique_artists":0,)"
              R"("unique_albums":0,"top_tracks":[],"top_artists":[],"top_albums":[],)"
              R"("by_month":[{"plays":0,"listened_ms":0},{"plays":3,"listened_ms":540000}],"by_hour":[0,1],)"
              R"("most_active_day":null,"mood":{"avg_bpm":null,"avg_lufs":null,"energy":null},"first_listen":null,)"
              R"("streak":null})");
}

TEST(WrappedMood, WordsAveragesAndTheirPrecedence) {
    struct Case {
        MoodAggregateRow sums;
        WrappedMood mood;
    };
    const Case cases[] = {
        {{}, {}},
        // Energy on a threshold takes the word above; it wins over the tempo.
        {{.bpm_sum = 6000.0, .energy_sum = 30.0, .bpm_weight = 100, .energy_weight = 100}, {60.0, {}, "warm"}},
        {{.energy_sum = 75.0, .energy_weight = 100}, {{}, {}, "fire"}},
        {{.energy_sum = 29.0, .energy_weight = 100}, {{}, {}, "chill"}},
        // Confident tempo readings replace all readings; 160 is "fire".
        {{.bpm_sum = 10000.0, .trusted_bpm_sum = 16000.0, .bpm_weight = 100, .trusted_bpm_weight = 100},
         {160.0, {}, "fire"}},
        {{.bpm_sum = 13400.0, .bpm_weight = 100, .trusted_bpm_weight = 0}, {134.0, {}, "groove"}},
        // Weightless sums say nothing; loudness stands alone.
        {{.bpm_sum = 0.0, .energy_sum = 0.0, .lufs_sum = -900.0, .bpm_weight = 0, .energy_weight = 0, .lufs_weight = 100},
         {{}, -9.0, {}}},
    };
    for (const auto& c : cases) EXPECT_EQ(mood_from_sums(c.sums), c.mood) << c.mood.energy.value_or("null");
}

TEST(WrappedStreak, LongestRunOfConsecutiveDays) {
    using Days = std::vector<std::optional<std::string>>;
    EXPECT_EQ(longest_streak({}), std::nullopt);
    EXPECT_EQ(longest_streak({std::nullopt, "not a day", "2026-02-30"}), std::nullopt);
    EXPECT_EQ(longest_streak(Days{"2026-05-01"}), (ListeningStreak{1, "2026-05-01", "2026-05-01"}));
    // Of two equal runs the earlier wins.
    EXPECT_EQ(longest_streak(Days{"2026-03-03", "2026-03-04", "2026-03-05", "2026-07-10", "2026-07-11", "2026-07-12"}),
              (ListeningStreak{3, "2026-03-03", "2026-03-05"}));
    // An unreadable text does not break a run; month and leap-day ends do not either.
    EXPECT_EQ(longest_streak(Days{"2024-02-28", "junk", "2024-02-29", "2024-03-01", "2024-03-03"}),
              (ListeningStreak{3, "2024-02-28", "2024-03-01"}));
}

}  // namespace
}  // namespace larkspin::discovery::wrapped
