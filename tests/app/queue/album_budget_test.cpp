// Whole albums within a track budget, in the order offered.
#include "app/queue/album_budget.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace larkspin::queue {
namespace {

TEST(AlbumBudget, PicksWholeAlbumsInOrderWithinTheBudget) {
    using Ids = std::vector<std::int64_t>;
    // The largest 64-bit count: adding 10 to it does not fit in the type, and a total that wrapped
    // to a negative number would look as if it were well within the budget.
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* what;
        std::vector<AlbumCandidate> candidates;
        std::int64_t budget;
        Ids picked;
    };
    // With budget 50, the first 30 is taken, a second 30 would make 60 and is passed over, and 10
    // still fits at 40, so one misfit does not end the search. Reaching 50 exactly with 20 and 30
    // does end it.
    const Case cases[] = {
        {"one that would overflow the budget is passed over", {{1, 30}, {2, 30}, {3, 10}}, 50, {1, 3}},
        {"empty albums are skipped before the first pick", {{1, 0}, {2, 60}}, 50, {2}},
        {"the picker stops once the budget is reached", {{1, 20}, {2, 30}, {3, 5}}, 50, {1, 2}},
        {"the first album is taken even past the budget", {{1, 45}, {2, 4}}, 40, {1}},
        {"empty or negative albums are never taken", {{1, -3}, {2, 10}, {3, 0}, {4, 10}}, 40, {2, 4}},
        {"no album with tracks", {{1, 0}, {2, -1}}, 50, {}},
        {"no candidates", {}, 50, {}},
        {"a huge count never wraps the total", {{1, 10}, {2, kMax}, {3, 10}}, 40, {1, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pick_albums_within_budget(c.candidates, c.budget), c.picked);
    }
}

}  // namespace
}  // namespace larkspin::queue
