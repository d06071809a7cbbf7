// The rows of a track's mood overrides: which mood and kind texts read, and
// which rows are passed over.
#include "app/library/mood/mood_overrides.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "core/wire/codec.hpp"

namespace larkspin::library::mood {
namespace {

// An overridden track of a mood: the kind first, then the whole track.
TEST(MoodOverrideEntryRecord, KindThenTheTrack) {
    TrackView track;
    track.id = 9;
    const auto json = wire::to_json(MoodOverrideEntry{OverrideKind::Exclude, track});
    EXPECT_EQ(json.rfind(R"({"kind":"exclude","track":{"id":9,)", 0), 0u) << json;
    EXPECT_EQ(json.substr(json.size() - 2), "}}") << json;
}

TEST(OverrideFromRow, BothTextsMatchExactlyOrTheRowIsSkipped) {
    struct Case {
        std::string_view mood;
        std::string_view kind;
        std::optional<TrackMoodOverride> read;
    };
    const Case cases[] = {
        {"workout", "exclude", TrackMoodOverride{Mood::Workout, OverrideKind::Exclude}},
        {"focus", "include", TrackMoodOverride{Mood::Focus, OverrideKind::Include}},
        {"sleep", "include", TrackMoodOverride{Mood::Sleep, OverrideKind::Include}},
        {"Focus", "include", std::nullopt},
        {"focus", "Include", std::nullopt},
        {"calm", "include", std::nullopt},
        {"party", "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(override_from_row(c.mood, c.kind), c.read) << c.mood << "/" << c.kind;
}

}  // namespace
}  // namespace larkspin::library::mood
