#include "app/mpd/connection/pending_command_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process_memory.hpp"

namespace larkspin::mpd::connection {
namespace {

std::vector<std::string> lines_of(const PendingCommandList& list) {
    std::vector<std::string> lines;
    list.for_each_line([&](std::string_view line) {
        lines.emplace_back(line);
        return true;
    });
    return lines;
}

TEST(MpdPendingCommandList, GivesBackTheLinesInOrderAndCountsThemAsSentAndAsKept) {
    PendingCommandList list(64);
    EXPECT_TRUE(lines_of(list).empty());
    struct Case {
        std::string line;
        std::size_t raw_bytes;
        PendingCommandList::Added added;
    };
    const Case cases[] = {
        {"ping", 5, PendingCommandList::Added::Yes},
        {"", 2, PendingCommandList::Added::Yes},  // blank lines stay; the parser skips them
        {"  status  ", 12, PendingCommandList::Added::Yes},
        // 19 sent so far: 46 more bytes sent would pass 64 though the text is short.
        {"play 1", 46, PendingCommandList::Added::TooLong},
        // Short as sent, but its decoded text passes the cap.
        {std::string(48, 'x'), 10, PendingCommandList::Added::TooLong},
        {"play 1", 45, PendingCommandList::Added::Yes},  // exactly at the cap
        {"p", 1, PendingCommandList::Added::TooLong},
    };
    for (const Case& c : cases) EXPECT_EQ(list.append(c.line, c.raw_bytes), c.added) << c.line;
    EXPECT_EQ(lines_of(list), (std::vector<std::string>{"ping", "", "  status  ", "play 1"}));

    list.clear();
    EXPECT_TRUE(lines_of(list).empty());
    EXPECT_EQ(list.append("next", 5), PendingCommandList::Added::Yes);
    EXPECT_EQ(lines_of(list), std::vector<std::string>{"next"});
}

TEST(MpdPendingCommandList, AFullListHoldsItsBytesAndGivesThemBackWhenCleared) {
    if (!larkspin::test::kResidentSizeTellsOurUse)
        GTEST_SKIP() << "under a sanitizer the resident size is not what the code holds";
    constexpr std::size_t kMiB = 1024 * 1024;
    PendingCommandList list(kMaxCommandListBytes);
    // A first short list maps the pages; what stays mapped between lists is small.
    ASSERT_EQ(list.append("ping", 5), PendingCommandList::Added::Yes);
    list.clear();
    const std::uint64_t before_kib = larkspin::test::status_kib("VmRSS:");
    std::size_t lines = 0;
    while (list.append("ping", 5) == PendingCommandList::Added::Yes) ++lines;
    EXPECT_EQ(lines, kMaxCommandListBytes / 5);
    EXPECT_LE(list.held_bytes(), kMaxCommandListBytes + 4096);
    const std::uint64_t full_kib = larkspin::test::status_kib("VmRSS:");
    // The lines as sent, no more: a parsed command per ping took some 70 MB.
    EXPECT_LT((full_kib - before_kib) * 1024, kMaxCommandListBytes + kMiB) << before_kib << " -> " << full_kib;

    list.clear();
    EXPECT_LE(list.held_bytes(), 64u * 1024);
    EXPECT_LT(larkspin::test::status_kib("VmRSS:") * 1024, before_kib * 1024 + kMiB) << "after the clear";
    EXPECT_TRUE(lines_of(list).empty());
}

}  // namespace
}  // namespace larkspin::mpd::connection
