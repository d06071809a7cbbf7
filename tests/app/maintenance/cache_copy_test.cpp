// The roll-back of a cancelled cache copy removes only what the move created.
#include <gtest/gtest.h>

#include <fstream>

#include "app/maintenance/cache_copy.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::maintenance {
namespace {

namespace fs = std::filesystem;

// An item's own target, such as a or profiles/1/artwork, is not listed among the created folders,
// only the parents it needed.
TEST(CacheCopy, ACancelledCopyIsRolledBackToWhatExistedBefore) {
    test::TempDir tmp;
    const fs::path src = tmp.path() / "src";
    fs::create_directories(src / "a");
    std::ofstream(src / "a" / "f") << "x";
    const fs::path requested = tmp.path() / "new";
    fs::create_directories(requested / "kept");
    std::ofstream(requested / ".larkspin-cache") << "m";
    auto plan = plan_cache_copy({{"a", src / "a"}, {"profiles/1/artwork", src / "a"}, {"kept", src / "a"}}, requested,
                                true, false, true);
    // The child comes before its parent, so a roll-back that takes the list in order removes
    // profiles/1 first and then finds profiles empty.
    EXPECT_EQ(plan.created_folders, (std::vector<fs::path>{requested / "profiles" / "1", requested / "profiles"}));
    // Set before the copy begins, so the Cancelled outcome does not depend on timing.
    std::atomic<bool> cancel{true};
    EXPECT_EQ(copy_cache_folders(plan.items, nullptr, cancel).kind, CacheCopyOutcome::Kind::Cancelled);
    roll_back_move(plan);
    // kept existed before the plan, so it stays even though an item has it as its target.
    EXPECT_TRUE(fs::exists(requested / "kept"));
    EXPECT_FALSE(fs::exists(requested / "a"));
    EXPECT_FALSE(fs::exists(requested / "profiles"));
    EXPECT_FALSE(fs::exists(requested / ".larkspin-cache"));
    EXPECT_TRUE(fs::exists(requested));
}

}  // namespace
}  // namespace larkspin::maintenance
