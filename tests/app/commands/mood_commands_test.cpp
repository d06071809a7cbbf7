// Mood overrides through the command table and the library functions, on a real
// profile database.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/commands/mood/mood_commands.hpp"
#include "app/commands/track/track_commands.hpp"
#include "app/library/mood/mood_overrides.hpp"
#include "harness.hpp"
#include "support/active_profile.hpp"

namespace larkspin {
namespace {

using library::mood::Mood;
using library::mood::OverrideKind;
using library::mood::TrackMoodOverride;

class MoodOverrideCommands : public test::ActiveProfileTest {
protected:
    // An ASSERT that fails in the base SetUp ends that function alone, so the fatal flag is
    // checked before anything here touches state. The state is then handed to the app, and both
    // command sets go into the one table the tests call through.
    void SetUp() override {
        test::ActiveProfileTest::SetUp();
        if (HasFatalFailure()) return;
        h.app->state->manage(state);
        commands::register_mood_commands(h.table);
        commands::register_track_mood_commands(h.table);
        put("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'L', 1, 1)");
        // The last bound value is the availability flag: ids 1 and 2 get 1, id 3 gets 0.
        for (std::int64_t id = 1; id <= 3; ++id)
            put("INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, "
                "duration_ms, added_at, is_available) VALUES (?, 1, ?, 'h', 1, 1, ?, 1000, 1, ?)",
                id, "/m/" + std::to_string(id) + ".flac", "T" + std::to_string(id), std::int64_t{id != 3});
    }

    // Reads through the library function instead of the command and keeps just track id and kind,
    // in the order the library gives. A failed read is recorded as a test failure and then looks
    // like an empty list.
    std::vector<std::pair<std::int64_t, OverrideKind>> listed(Mood mood) {
        auto got = library::mood::list_mood_overrides(*state, mood);
        EXPECT_TRUE(got) << got.error().to_string();
        std::vector<std::pair<std::int64_t, OverrideKind>> out;
        if (got)
            for (const auto& o : *got) out.emplace_back(o.track.id, o.kind);
        return out;
    }

    test::CommandHarness h;
};

TEST_F(MoodOverrideCommands, OneRowPerMoodAndTrackWithTheLatestKind) {
    // The ids come unsorted and with 1 twice, yet three rows must result: a repeated id is one
    // override, not an error.
    ASSERT_TRUE(h.call("set_mood_override", R"({"mood":"chill","trackIds":[2,1,3,1],"kind":"exclude"})").ok);
    // One call shares one time, so its rows list by track id; the unavailable track is listed too.
    EXPECT_EQ(listed(Mood::Chill), (std::vector<std::pair<std::int64_t, OverrideKind>>{
                                       {1, OverrideKind::Exclude}, {2, OverrideKind::Exclude}, {3, OverrideKind::Exclude}}));
    ASSERT_TRUE(h.call("set_mood_override", R"({"mood":"chill","trackIds":[1],"kind":"include"})").ok);
    ASSERT_TRUE(h.call("set_mood_override", R"({"mood":"sleep","trackIds":[1],"kind":"include"})").ok);
    const auto chill = listed(Mood::Chill);
    ASSERT_EQ(chill.size(), 3u);
    // Track 1 was written again by a later call, so the check looks for its pair anywhere and does
    // not rely on a position.
    EXPECT_NE(std::find(chill.begin(), chill.end(), std::pair<std::int64_t, OverrideKind>{1, OverrideKind::Include}),
              chill.end());
    auto per_track = library::mood::track_mood_overrides(*state, 1);
    ASSERT_TRUE(per_track);
    // The library's order is not under test here, so the rows are sorted by the enum's number,
    // which puts Chill before Sleep.
    std::sort(per_track->begin(), per_track->end(),
              [](const auto& a, const auto& b) { return static_cast<int>(a.mood) < static_cast<int>(b.mood); });
    EXPECT_EQ(*per_track, (std::vector<TrackMoodOverride>{{Mood::Chill, OverrideKind::Include},
                                                          {Mood::Sleep, OverrideKind::Include}}));

    // No kind (left out or null) removes; removing what is not there is no failure.
    ASSERT_TRUE(h.call("set_mood_override", R"({"mood":"chill","trackIds":[1,2]})").ok);
    ASSERT_TRUE(h.call("set_mood_override", R"({"mood":"party","trackIds":[2],"kind":null})").ok);
    ASSERT_TRUE(h.call("set_mood_override", R"({"mood":"party","trackIds":[]})").ok);
    // Tracks 1 and 2 were removed, and the two calls for party changed nothing here, which leaves
    // the exclusion of track 3.
    EXPECT_EQ(listed(Mood::Chill),
              (std::vector<std::pair<std::int64_t, OverrideKind>>{{3, OverrideKind::Exclude}}));
    EXPECT_TRUE(listed(Mood::Focus).empty());
    auto none = library::mood::track_mood_overrides(*state, 2);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST_F(MoodOverrideCommands, ACallThatFailsLeavesNothingBehind) {
    // Ids 1 and 2 exist and 999 does not, so the call fails after two ids that could have been
    // written on their own.
    const auto failed = h.call("set_mood_override", R"({"mood":"workout","trackIds":[1,2,999],"kind":"include"})");
    EXPECT_FALSE(failed.ok);
    EXPECT_TRUE(listed(Mood::Workout).empty());
    // The same from the track's side: track 1 comes before the bad id and must still have no
    // override.
    auto per_track = library::mood::track_mood_overrides(*state, 1);
    ASSERT_TRUE(per_track);
    EXPECT_TRUE(per_track->empty());
}

TEST_F(MoodOverrideCommands, UnknownMoodOrKindIsRefusedBeforeTheBody) {
    // One value is wrong in each set of arguments: mood names are matched by case, so "Chill" is
    // unknown, and "maybe" is no kind.
    for (const char* args : {R"({"mood":"Chill","trackIds":[1],"kind":"include"})",
                             R"({"mood":"chill","trackIds":[1],"kind":"maybe"})"}) {
        EXPECT_FALSE(h.call("set_mood_override", args).ok) << args;
    }
    EXPECT_FALSE(h.call("list_mood_overrides", R"({"mood":"calm"})").ok);
    EXPECT_TRUE(listed(Mood::Chill).empty());
    const auto answer = h.call("track_mood_overrides", R"({"trackId":1})");
    EXPECT_TRUE(answer.ok);
    // A track without overrides answers with an empty array, not null.
    EXPECT_EQ(answer.json, "[]");
}

}  // namespace
}  // namespace larkspin
