#include "core/scanner/extract/folder_memo.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace larkspin::netlib::folder_memo {
namespace {

TEST(FolderMemo, ComputesEachFolderOnceAndCopiesTheResult) {
    Memo memo;
    std::vector<std::string> asked;
    const Compute compute = [&](std::string_view folder) -> std::optional<FolderResult> {
        asked.emplace_back(folder);
        return FolderResult{"h-" + std::string(folder), "jpg", true};
    };
    const auto first = get_or_compute(memo, "lsnet://nas/Music/A/01.flac", compute);
    const auto second = get_or_compute(memo, "lsnet://nas/Music/A/02.flac", compute);
    const auto root = get_or_compute(memo, "lsnet://nas/03.flac", compute);
    const auto other_source = get_or_compute(memo, "lsnet://box/Music/A/01.flac", compute);

    ASSERT_TRUE(first);
    EXPECT_EQ(*first, *second);
    EXPECT_EQ(first->hash, "h-lsnet://nas/Music/A");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->hash, "h-lsnet://nas/");
    ASSERT_TRUE(other_source);
    EXPECT_EQ(asked, (std::vector<std::string>{"lsnet://nas/Music/A", "lsnet://nas/", "lsnet://box/Music/A"}));
}

TEST(FolderMemo, LocalPathsAndBadAddressesNeverCompute) {
    Memo memo;
    int runs = 0;
    const Compute compute = [&](std::string_view) -> std::optional<FolderResult> {
        ++runs;
        return FolderResult{};
    };
    EXPECT_FALSE(get_or_compute(memo, "/music/a.flac", compute));
    EXPECT_FALSE(get_or_compute(memo, "lsnet://nas/../a.flac", compute));
    EXPECT_EQ(runs, 0);
}

TEST(FolderMemo, AFolderWithoutCoverIsRememberedToo) {
    Memo memo;
    int runs = 0;
    const Compute compute = [&](std::string_view) -> std::optional<FolderResult> {
        ++runs;
        return std::nullopt;
    };
    EXPECT_FALSE(get_or_compute(memo, "lsnet://nas/A/1.flac", compute));
    EXPECT_FALSE(get_or_compute(memo, "lsnet://nas/A/2.flac", compute));
    EXPECT_EQ(runs, 1);
}

TEST(FolderMemo, ConcurrentCallersOfOneFolderShareOneRun) {
    Memo memo;
    std::atomic<int> runs{0};
    const Compute compute = [&](std::string_view) -> std::optional<FolderResult> {
        ++runs;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return FolderResult{"h", "png", false};
    };
    std::vector<std::thread> workers;
    std::atomic<int> answered{0};
    for (int i = 0; i < 8; ++i) {
        workers.emplace_back([&, i] {
            const auto result = get_or_compute(memo, "lsnet://nas/A/" + std::to_string(i) + ".flac", compute);
            if (result && result->hash == "h") ++answered;
        });
    }
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(answered.load(), 8);
}

// A local scan's memo: the folders asked for last are kept, one asked for again
// after it was let go is computed again, and no more than the bound are held.
TEST(FolderMemo, ABoundedMemoKeepsTheFoldersAskedForLast) {
    Memo memo(2);
    std::vector<std::string> asked;
    const Compute compute = [&](std::string_view folder) -> std::optional<FolderResult> {
        asked.emplace_back(folder);
        return FolderResult{std::string(folder), "jpg", false};
    };
    for (const char* folder : {"/m/A", "/m/B", "/m/A", "/m/C", "/m/A", "/m/B", "/m/C"}) {
        const auto result = get_or_compute_folder(memo, folder, compute);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->hash, folder);
        EXPECT_LE(memo.size(), 2u);
    }
    // A was asked for again before C came, so B was the one let go; C then went
    // when B came back.
    EXPECT_EQ(asked, (std::vector<std::string>{"/m/A", "/m/B", "/m/C", "/m/B", "/m/C"}));
}

// Readers of different folders never wait for each other: the computation of
// one folder here finishes only once another folder's has, which a memo that
// held its lock while computing would never let happen.
TEST(FolderMemo, AFolderBeingComputedHoldsUpNoOtherFolder) {
    Memo memo(8);
    std::promise<void> slow_began;
    std::promise<void> quick_done;
    auto quick_finished = quick_done.get_future();
    bool waited_for_quick = false;
    std::thread slow([&] {
        (void)get_or_compute_folder(memo, "/m/slow", [&](std::string_view) -> std::optional<FolderResult> {
            slow_began.set_value();
            waited_for_quick = quick_finished.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
            return FolderResult{"slow", "png", false};
        });
    });
    slow_began.get_future().wait();
    const auto quick = get_or_compute_folder(memo, "/m/quick", [](std::string_view) -> std::optional<FolderResult> {
        return FolderResult{"quick", "jpg", false};
    });
    quick_done.set_value();
    slow.join();
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->hash, "quick");
    EXPECT_TRUE(waited_for_quick);
}

}  // namespace
}  // namespace larkspin::netlib::folder_memo
