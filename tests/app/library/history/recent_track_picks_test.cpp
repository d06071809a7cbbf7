// Choosing the tracks of the recently played list from plays read newest first.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/library/history/recent_track_picks.hpp"

namespace larkspin::library::history {
namespace {

// Feeds the picker plays in newest-first order until it refuses one, then checks both the chosen
// tracks and how many plays were accepted. With limit 2 and plays 8@90, 6@80, 2@80, 5@80, 1@70,
// two tracks are known after the second play, but the other plays at 80 must still be read because
// a lower id may win the tie. The play at 70 is refused, so four are taken and the result is
// tracks 8 and 2.
struct PickCase {
    std::string name;
    std::int64_t limit;
    std::vector<RecentTrackPick> plays;  // newest first, as the statement reads them
    std::vector<RecentTrackPick> want;
    std::size_t plays_taken;  // plays taken before the picker said no later one matters
};

TEST(RecentTrackPicker, PicksEachTrackOnceAtItsLatestPlayAndCutsTiesByTrackId) {
    const std::vector<PickCase> cases = {
        {"no plays", 5, {}, {}, 0},
        {"limit zero reads nothing", 0, {{1, 90}, {2, 80}}, {}, 0},
        {"a replayed track keeps its latest play",
         3,
         {{7, 90}, {3, 80}, {7, 70}, {4, 60}, {9, 50}},
         {{7, 90}, {3, 80}, {4, 60}},
         4},
        {"stops at the first play older than the last pick", 2, {{7, 90}, {3, 80}, {4, 70}, {5, 60}}, {{7, 90}, {3, 80}}, 2},
        {"a tie at the cut keeps the lowest ids",
         2,
         {{8, 90}, {6, 80}, {2, 80}, {5, 80}, {1, 70}},
         {{8, 90}, {2, 80}},
         4},
        {"ties before the cut come lowest id first", 4, {{9, 90}, {3, 90}, {5, 90}, {1, 80}, {2, 70}},
         {{3, 90}, {5, 90}, {9, 90}, {1, 80}}, 4},
        {"an older play of a picked track in the tie adds nothing",
         2,
         {{4, 90}, {6, 80}, {4, 80}, {1, 70}},
         {{4, 90}, {6, 80}},
         3},
        {"negative limit takes every track", -1, {{5, 90}, {2, 90}, {5, 80}, {3, 70}}, {{2, 90}, {5, 90}, {3, 70}}, 4},
        {"fewer tracks than the limit", 10, {{5, 90}, {5, 80}}, {{5, 90}}, 2},
    };
    for (const auto& c : cases) {
        RecentTrackPicker picker(c.limit);
        std::size_t taken = 0;
        for (const auto& play : c.plays) {
            // The refused play is left out of the count, so limit zero gives 0 even though one
            // play was offered.
            if (!picker.add(play.track_id, play.played_at)) break;
            ++taken;
        }
        // Finishing takes the picker as an rvalue, so it comes last and once per case.
        EXPECT_EQ(std::move(picker).finish(), c.want) << c.name;
        EXPECT_EQ(taken, c.plays_taken) << c.name;
    }
}

}  // namespace
}  // namespace larkspin::library::history
