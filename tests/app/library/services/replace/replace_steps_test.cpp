// Putting a replacement file in place and rolling a failed replacement back, on
// real files in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/library/services/replace/replace_steps.hpp"
#include "app/library/services/replace/text_files.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::library::replace {
namespace {

namespace fs = std::filesystem;

// Checks the small steps a replacement is built from: naming the destination, renaming the staged
// copy into place, undoing both moves, and wording what went wrong. The file steps work from a
// ReplacePlan, which holds the old file's place aside, the folders made for the work and the
// staged copy, if there is one. They report a problem as optional text, where nullopt means
// success, so the tests compare whole messages as well as the files left on disk. The plans are
// filled in by hand here, without running the staging that normally comes first.
TEST(ReplacePaths, TakeTheNewFilesExtensionInLowerCase) {
    struct Case {
        const char* track;
        const char* new_file;
        const char* expected;
    };
    const Case cases[] = {
        {"/music/a.flac", "/in/x.MP3", "/music/a.mp3"},
        {"/music/a.flac", "/in/x", "/music/a"},            // no extension: none kept
        {"/music/a.b.flac", "/in/x.Ogg", "/music/a.b.ogg"},  // only the last extension changes
        {"/music/a", "/in/x.m4a", "/music/a.m4a"},
        {"/music/a.flac", "/in/.hidden", "/music/a"},      // a dot file names no extension
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_with_extension_of(c.track, c.new_file), fs::path(c.expected)) << c.track << " + " << c.new_file;
    }
}

TEST(ReplacePutInPlace, RenamesTheCopyUnlessTheDestinationWasTaken) {
    test::TempDir dir;
    ReplacePlan plan{dir.path() / "aside", {}, dir.path() / "staged.mp3"};
    write_text(*plan.new_copy, "new");

    // A plan without a staged copy has nothing to rename, so the call succeeds although no file
    // exists at the given path.
    EXPECT_EQ(put_new_file_in_place(ReplacePlan{}, dir.path() / "nothing.mp3"), std::nullopt);

    // The taken destination is tried first: the refusal has to leave the staged copy alone, since
    // the next call renames that same copy to a.mp3.
    write_text(dir.path() / "taken.mp3", "other");
    const auto taken = put_new_file_in_place(plan, dir.path() / "taken.mp3");
    EXPECT_EQ(taken, (dir.path() / "taken.mp3").string() + " appeared in the meantime");
    EXPECT_EQ(read_text(dir.path() / "taken.mp3"), "other");

    EXPECT_EQ(put_new_file_in_place(plan, dir.path() / "a.mp3"), std::nullopt);
    EXPECT_EQ(read_text(dir.path() / "a.mp3"), "new");
    EXPECT_FALSE(fs::exists(*plan.new_copy));

    const auto failed = put_new_file_in_place(plan, dir.path() / "b.mp3");  // the copy is gone now
    ASSERT_TRUE(failed);
    // Only the start is compared because the rest of the message is the system's own error text.
    EXPECT_TRUE(failed->starts_with("put the new file in place: ")) << *failed;
}

TEST(ReplaceRollBack, PutsTheOldFileBackAndRemovesWhatTheReplacementMade) {
    test::TempDir dir;
    const fs::path track = dir.path() / "a.flac";
    const fs::path created = dir.path() / "made" / "deeper";
    fs::create_directories(created);
    // The deeper folder is listed before its parent. Only empty folders are removed, so "made" can
    // go only after "deeper" has gone; the other way round it would stay behind.
    ReplacePlan plan{dir.path() / "a.flac.aside", {created, dir.path() / "made"}, dir.path() / "staged.mp3"};
    write_text(plan.aside, "old");
    const fs::path placed = dir.path() / "a.mp3";
    write_text(placed, "new");

    // The last argument tells that the new copy had already reached its destination, so it is
    // removed from there. The staged.mp3 named in the plan was never written, and its absence is
    // not reported.
    EXPECT_EQ(roll_back(plan, track, placed, true), std::nullopt);
    EXPECT_EQ(read_text(track), "old");
    EXPECT_FALSE(fs::exists(placed));
    EXPECT_FALSE(fs::exists(dir.path() / "made"));
}

TEST(ReplaceRollBack, ReportsATakenTrackPathFirstAndLeavesFullFoldersAlone) {
    test::TempDir dir;
    const fs::path track = dir.path() / "a.flac";
    const fs::path kept_folder = dir.path() / "full";
    fs::create_directories(kept_folder);
    write_text(kept_folder / "other.txt", "x");
    ReplacePlan plan{dir.path() / "a.flac.aside", {kept_folder}, dir.path() / "staged.mp3"};
    write_text(plan.aside, "old");
    // With the track's own path occupied, putting the old file back would overwrite a stranger's
    // file. The roll-back leaves both files where they are and names the place aside, so the old
    // file can still be found.
    write_text(track, "someone else's");
    // The staged copy is already gone: that is no problem of its own.

    const auto problem = roll_back(plan, track, dir.path() / "unused.mp3", false);
    EXPECT_EQ(problem, "the old file could not be put back (" + track.string() + " appeared in the meantime); it is at " +
                           plan.aside.string());
    EXPECT_EQ(read_text(track), "someone else's");
    EXPECT_EQ(read_text(plan.aside), "old");
    EXPECT_TRUE(fs::exists(kept_folder / "other.txt"));
}

TEST(ReplaceRollBack, JoinsEveryProblemWithThePutBackOneInFront) {
    test::TempDir dir;
    const fs::path track = dir.path() / "a.flac";
    // A non-empty folder where the new copy was placed cannot be removed as a file.
    const fs::path placed = dir.path() / "a.mp3";
    fs::create_directories(placed / "inside");
    // The aside file does not exist, so putting it back fails as well and the roll-back has two
    // problems to report. It must go on after the first one.
    ReplacePlan plan{dir.path() / "missing.aside", {}, dir.path() / "staged.mp3"};

    const auto problem = roll_back(plan, track, placed, true);
    ASSERT_TRUE(problem);
    const std::string put_back = "the old file could not be put back (";
    const std::string copy = "; the new copy could not be removed (";
    EXPECT_TRUE(problem->starts_with(put_back)) << *problem;
    // The system's error texts stand inside the parentheses, so the test matches the fixed wording
    // around them: the aside path, directly followed by the second problem.
    EXPECT_NE(problem->find("); it is at " + plan.aside.string() + copy), std::string::npos) << *problem;
    EXPECT_TRUE(problem->ends_with(") and is at " + placed.string())) << *problem;
}

TEST(ReplaceRelink, AddsTheReasonOnlyWhenRepointingFailed) {
    // The empty braces make an expected that holds success, so the first message passes through
    // unchanged.
    EXPECT_EQ(relink_failure_message("could not write tags", {}), "could not write tags");
    const tl::expected<void, AppError> failed = tl::unexpected(AppError::other("database is locked"));
    EXPECT_EQ(relink_failure_message("could not write tags", failed),
              "could not write tags; the track could not be pointed back: database is locked");
}

TEST(ReplaceJoinErrors, AddsTheSecondTextOnlyWhenThereIsOne) {
    EXPECT_EQ(join_errors("could not point the track at the new file", std::nullopt),
              "could not point the track at the new file");
    EXPECT_EQ(join_errors("could not point the track at the new file", std::string("the old file stays aside")),
              "could not point the track at the new file; the old file stays aside");
    // The separator depends on the second text alone, so an empty first text still leaves a
    // leading "; ".
    EXPECT_EQ(join_errors("", std::string("b")), "; b");
}

}  // namespace
}  // namespace larkspin::library::replace
