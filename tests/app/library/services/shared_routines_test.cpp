// Routines that commands of several areas share: position clamping and the
// untaken candidates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/library/services/shared/list_picks.hpp"
#include "app/library/services/smart_rules/custom_update.hpp"

namespace larkspin::library {
namespace {

// Runs small shared helpers on plain in-memory values, with no database or files behind them, and
// each test builds its own input, so they can run in any order.
TEST(QueueEdit, ClampsIntoTheQueue) {
    EXPECT_EQ(queue_edit::clamp_index(-5, 9), 0);
    // The upper bound is inclusive: 12 against 9 gives 9, not 8, so a position just past the last
    // entry is allowed.
    EXPECT_EQ(queue_edit::clamp_index(12, 9), 9);
    EXPECT_EQ(queue_edit::clamp_index(4, 9), 4);
    EXPECT_EQ(queue_edit::clamp_index(3, 0), 0);
}

TEST(SkipTaken, ListsTheUntakenCandidatesFromTheStart) {
    const std::vector<std::string> candidates = {"a", "b", "c", "d"};
    // The start index 1 passes over "a" though its flag is free, and the flag of "b" drops it. The
    // results are pointers into `candidates`, which must therefore outlive them.
    const auto untaken = skip_taken(candidates, {false, true, false, false}, 1);
    ASSERT_EQ(untaken.size(), 2u);
    EXPECT_EQ(untaken[0], &candidates[2]);
    EXPECT_EQ(untaken[1], &candidates[3]);
}

TEST(ReconciliationLinks, CountOnlyExactlyConfirmed) {
    struct Link {
        std::string status;
    };
    // The match is exact: the capital letter and the trailing blank both disqualify, which leaves
    // the first and last links.
    EXPECT_EQ(reconciliation::count_confirmed(std::vector<Link>{{"confirmed"}, {"Confirmed"}, {"pending"}, {"confirmed "},
                                                                {"confirmed"}}),
              2u);
}

TEST(CustomSmartPlaylistUpdate, DefaultsAndSerialiseError) {
    EXPECT_EQ(smart_playlists::colour_or_default(std::nullopt), "violet");
    EXPECT_EQ(smart_playlists::icon_or_default(std::nullopt), "sparkles");
    EXPECT_EQ(smart_playlists::colour_or_default("teal"), "teal");
    EXPECT_EQ(smart_playlists::icon_or_default("star"), "star");
    EXPECT_EQ(smart_playlists::rules_serialize_error("key must be a string").to_string(),
              "smart rules serialize: key must be a string");
}

}  // namespace
}  // namespace larkspin::library
