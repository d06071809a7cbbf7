#include "app/updates/version_order.hpp"

#include <gtest/gtest.h>

namespace larkspin::updater {
namespace {

TEST(UpdaterVersions, IsNewerVersionFollowsSemverPrecedence) {
    struct Case {
        const char* candidate;
        const char* reference;
        bool newer;
    };
    const Case cases[] = {
        {"1.2.0", "1.1.9", true},
        {"1.2.0-beta.2", "1.2.0-beta.10", false},
        {"1.2.0-beta.10", "1.2.0-beta.2", true},
        {"1.2.0", "1.2.0-rc.1", true},
        {"1.2.0-rc.1", "1.2.0", false},
        {"1.2.0+2", "1.2.0+1", false},
        {"1.2.0+1", "1.2.0+2", false},
        {"v2.0.0", "1.0.0", false},
        {"1.0.0", "no version at all", true},
        {"1.0.0-alpha.1", "1.0.0-alpha", true},
        {"1.0.0-alpha", "1.0.0-1", true},   // alphanumeric above numeric
        {"1.0.0-beta", "1.0.0-alpha.9", true},
        {"10.0.0", "9.99.99", true},
        {"01.0.0", "0.0.1", false},         // a leading zero does not parse
        {" 1.0.0", "0.0.1", false},
        {"1.0", "0.0.1", false},
        {"1.0.0-01", "0.0.1", false},
        {"2.5.0", "2.5.0", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_newer_version(c.candidate, c.reference), c.newer) << c.candidate << " vs " << c.reference;
    }
}

UpdateCandidate candidate(std::string version, std::string notes) {
    UpdateCandidate c;
    c.version = std::move(version);
    c.notes = std::move(notes);
    return c;
}

TEST(UpdaterVersions, KeepsEveryTieWithTheNewestInOrder) {
    auto kept = keep_newest({candidate("2.5.0-beta.2", "a"), candidate("2.5.0", "b"), candidate("2.4.0", "c"),
                             candidate("2.5.0+build", "d")});
    ASSERT_EQ(kept.size(), 2U);
    EXPECT_EQ(kept[0].notes, "b");
    EXPECT_EQ(kept[1].notes, "d");

    // Nothing parses: the newest is the first, and every one ties with it.
    EXPECT_EQ(keep_newest({candidate("x", "1"), candidate("y", "2")}).size(), 2U);
    EXPECT_TRUE(keep_newest({}).empty());
}

TEST(UpdaterVersions, TakeCandidatesEmptiesSlotsAndSkipsTakenOnes) {
    std::vector<std::optional<UpdateCandidate>> slots{candidate("1.0.0", "a"), candidate("2.0.0", "b"),
                                                      candidate("3.0.0", "c")};
    const std::vector<std::size_t> first{2, 0};
    auto taken = take_candidates(slots, first);
    ASSERT_EQ(taken.size(), 2U);
    EXPECT_EQ(taken[0].notes, "c");
    EXPECT_EQ(taken[1].notes, "a");
    EXPECT_FALSE(slots[0]);
    const std::vector<std::size_t> again{0, 1, 7};
    auto rest = take_candidates(slots, again);
    ASSERT_EQ(rest.size(), 1U);
    EXPECT_EQ(rest[0].notes, "b");

    const std::vector<std::string> versions{"1.0.0", "2.0.0", "2.0.0", "1.5.0"};
    EXPECT_EQ(newest_indices(versions, 1, 0, 4), (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(newest_indices(versions, 1, 2, 4), (std::vector<std::size_t>{2}));
}

}  // namespace
}  // namespace larkspin::updater
