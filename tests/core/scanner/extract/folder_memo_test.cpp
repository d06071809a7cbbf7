#include "core/scanner/extract/folder_memo.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

}  // namespace
}  // namespace larkspin::netlib::folder_memo
