// The scan's parallel steps: every index once, a stop that leaves the later
// turns undone, and an exception from a worker thrown again to the caller.
#include "app/scan/parallel_each.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace larkspin::scan {
namespace {

TEST(ParallelEach, RunsEveryIndexOnceWhateverTheWorkersAndTurns) {
    struct Case {
        std::size_t count;
        std::size_t workers;
        std::size_t turn;
    };
    const Case cases[] = {{0, 4, 8}, {1, 4, 8}, {1000, 1, 7}, {1000, 8, 1}, {1000, 8, 0}, {5, 16, 256}};
    for (const Case& c : cases) {
        std::vector<std::atomic<int>> runs(c.count);
        parallel_each(c.count, c.workers, c.turn, {}, [&](std::size_t i) { runs[i].fetch_add(1); });
        for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(runs[i].load(), 1) << c.count << "/" << c.workers << " " << i;
    }
}

TEST(ParallelEach, AStopLeavesTheLaterTurnsUndone) {
    std::atomic<std::size_t> done{0};
    std::atomic<bool> go{true};
    parallel_each(1000, 1, 10, [&] { return go.load(); }, [&](std::size_t i) {
        done.fetch_add(1);
        if (i == 24) go = false;
    });
    // One worker: the turn holding index 24 ends, no later one starts.
    EXPECT_EQ(done.load(), 30u);
}

TEST(ParallelEach, AWorkersExceptionReachesTheCaller) {
    std::atomic<std::size_t> done{0};
    EXPECT_THROW(parallel_each(10'000, 4, 1, {},
                               [&](std::size_t i) {
                                   if (i == 3) throw std::runtime_error("unreadable");
                                   done.fetch_add(1);
                               }),
                 std::runtime_error);
    EXPECT_LT(done.load(), 10'000u);
}

}  // namespace
}  // namespace larkspin::scan
