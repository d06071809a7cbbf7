#include "core/base/free_heap.hpp"

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "support/in_child.hpp"
#include "support/wait.hpp"

namespace larkspin::base {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// A block of `bytes` with every page written, so that it is resident.
char* touched_block(std::size_t bytes) {
    auto* block = static_cast<volatile char*>(std::malloc(bytes));
    if (block == nullptr) return nullptr;
    for (std::size_t at = 0; at < bytes; at += 4096) block[at] = 1;
    return const_cast<char*>(block);
}

// The allocator left to itself: once a 20 MiB block is freed, the 2 MiB blocks
// that eight threads take and free at the same time stay in their arenas. Held
// to fixed thresholds, they go back to the system with their last byte.
TEST(FreeHeap, OneLargeFreedBlockLeavesNoArenaHoldingFreedMegabytes) {
    test::in_child([](const std::filesystem::path&) {
        fix_heap_thresholds();
        std::free(touched_block(20 * kMiB));

        constexpr int kThreads = 8;
        std::atomic<int> holding{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&holding] {
                char* block = touched_block(2 * kMiB);
                // All hold theirs at once, so each thread takes an arena of its own.
                ++holding;
                EXPECT_TRUE(test::wait_until([&] { return holding.load() == kThreads; }));
                std::free(block);
            });
        }
        for (auto& thread : threads) thread.join();
        const struct mallinfo2 heap = ::mallinfo2();
        EXPECT_LT(heap.fordblks, 4 * kMiB) << "free bytes kept in the arenas";
    });
}

}  // namespace
}  // namespace larkspin::base
