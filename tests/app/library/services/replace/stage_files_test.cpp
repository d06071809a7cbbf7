// Staging on real files: the copy and the old file under one fresh name, and a
// failure at each step that leaves the current file where it was.
#include "app/library/services/replace/stage_files.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "app/library/services/replace/text_files.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::library::replace {
namespace {

namespace fs = std::filesystem;

// Runs stage() on a small music folder and follows where the new and the old file end up. On
// success the new file is copied into "replacing" and the old one moved into "replaced", both
// under one generated name, and the returned plan records those places. With an adopted file only
// the old one moves. When a step fails, the current file must be back or untouched and the folders
// emptied by the clean-up gone, which the tests provoke by passing their own StagingOps or by
// blocking the folder itself.
const std::regex kUuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

// The test framework builds a new fixture object for each test, so each starts in its own
// temporary folder with one old and one new file.
class StageFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(music());
        write_text(current(), "old");
        write_text(source(), "new");
    }
    fs::path music() const { return tmp.path() / "music"; }
    fs::path current() const { return music() / "Song.mp3"; }
    fs::path source() const { return tmp.path() / "new.FLAC"; }
    fs::path work() const { return music() / ".larkspin"; }

    test::TempDir tmp;
};

TEST_F(StageFilesTest, CopiesTheNewFileAndMovesTheOldOneAsideUnderOneName) {
    auto plan = stage(source(), current(), music() / "Song.flac", false);
    ASSERT_TRUE(plan) << plan.error();
    ASSERT_TRUE(plan->new_copy);
    // A later roll-back removes these folders if they are empty, so the plan has to name both of
    // them.
    EXPECT_EQ(plan->work_folders, (std::vector<fs::path>{work() / "replacing", work() / "replaced"}));
    EXPECT_EQ(plan->new_copy->parent_path(), work() / "replacing");
    EXPECT_EQ(plan->aside.parent_path(), work() / "replaced");

    const std::string copy_name = plan->new_copy->filename().string();
    const std::string aside_name = plan->aside.filename().string();
    // The copy takes the extension of the destination, Song.flac, and not the upper-case one of
    // new.FLAC.
    ASSERT_TRUE(copy_name.ends_with(".flac")) << copy_name;
    // Cuts off the five characters of ".flac" and leaves the bare generated name, which the aside
    // file must share.
    const std::string name = copy_name.substr(0, copy_name.size() - 5);
    EXPECT_TRUE(std::regex_match(name, kUuid)) << name;
    EXPECT_EQ(aside_name, name + "-Song.mp3");

    EXPECT_EQ(read_text(*plan->new_copy), "new");
    EXPECT_EQ(read_text(plan->aside), "old");
    EXPECT_EQ(read_text(source()), "new");  // the proposed file itself is never moved
    EXPECT_FALSE(fs::exists(current()));

    // The first staging moved the current file away, so it has to be written again before a second
    // one can run.
    write_text(current(), "old");
    auto again = stage(source(), current(), music() / "Song.flac", false);
    ASSERT_TRUE(again) << again.error();
    // The generated name is 36 characters long, 32 hex digits and 4 hyphens, so this compares it
    // without the "-Song.mp3" behind it.
    EXPECT_NE(again->aside.filename().string().substr(0, 36), name);  // each replacement draws its own name
}

TEST_F(StageFilesTest, AnAdoptedFileIsNotCopiedAndADestinationWithoutExtensionEndsInADot) {
    auto adopted = stage(source(), current(), music() / "Song.flac", true);
    ASSERT_TRUE(adopted) << adopted.error();
    EXPECT_FALSE(adopted->new_copy);
    // Without a copy there is no use for "replacing", so it is neither made nor listed.
    EXPECT_EQ(adopted->work_folders, std::vector<fs::path>{work() / "replaced"});
    EXPECT_FALSE(fs::exists(work() / "replacing"));

    write_text(current(), "old");
    auto bare = stage(source(), current(), music() / "Song", false);
    ASSERT_TRUE(bare) << bare.error();
    EXPECT_TRUE(bare->new_copy->filename().string().ends_with(".")) << *bare->new_copy;

    // A bare file name has an empty parent path, which leaves no place for the work folder;
    // staging refuses before it touches anything.
    const auto rootless = stage(source(), "Song.mp3", "Song.flac", false);
    ASSERT_FALSE(rootless);
    EXPECT_EQ(rootless.error(), "the track's file has no folder");
}

TEST_F(StageFilesTest, AFailedStepPutsEverythingBack) {
    // Builds a step that touches no file and returns the given error.
    const auto fails = [](std::errc e) {
        return [e](const fs::path&, const fs::path&) { return std::make_error_code(e); };
    };
    const StagingOps real = real_staging_ops();
    // A copy that breaks off half-way leaves a partial file behind for the clean-up to find.
    const auto partial_copy = [](const fs::path&, const fs::path& to) {
        // Writes two of the three bytes before failing, so the clean-up has a real leftover to
        // delete; otherwise "replacing" would not be empty and would stay.
        write_text(to, "ne");
        return std::make_error_code(std::errc::no_space_on_device);
    };
    struct Case {
        const char* name;
        StagingOps ops;
        std::string error;
    };
    const Case cases[] = {
        {"copy", {partial_copy, real.move_aside},
         "copy the new file: " + std::make_error_code(std::errc::no_space_on_device).message()},
        {"move aside", {real.copy_new_file, fails(std::errc::permission_denied)},
         "move the old file aside: " + std::make_error_code(std::errc::permission_denied).message()},
    };
    // Both cases use the same files, so the second one also relies on the first having put
    // everything back. In the second the copy is complete when the move fails, and it has to be
    // removed all the same.
    for (const auto& c : cases) {
        const auto staged = stage(source(), current(), music() / "Song.flac", false, c.ops);
        ASSERT_FALSE(staged) << c.name;
        EXPECT_EQ(staged.error(), c.error) << c.name;
        EXPECT_EQ(read_text(current()), "old") << c.name;
        EXPECT_FALSE(fs::exists(work() / "replacing")) << c.name;
        EXPECT_FALSE(fs::exists(work() / "replaced")) << c.name;
        EXPECT_TRUE(fs::exists(work())) << c.name;  // the staging root stays
    }

    // Another replacement's kept-aside file keeps its folder.
    fs::create_directories(work() / "replaced");
    write_text(work() / "replaced" / "earlier-Song.mp3", "older");
    // The move-aside failure is used again, now with a foreign file in "replaced": the clean-up
    // may remove that folder only when it is empty.
    ASSERT_FALSE(stage(source(), current(), music() / "Song.flac", false, cases[1].ops));
    EXPECT_TRUE(fs::exists(work() / "replaced" / "earlier-Song.mp3"));
    EXPECT_FALSE(fs::exists(work() / "replacing"));

    // A folder that cannot be made: a file stands where the staging root goes.
    fs::remove_all(work());
    write_text(work(), "in the way");
    const auto blocked = stage(source(), current(), music() / "Song.flac", false);
    ASSERT_FALSE(blocked);
    // The message names "replaced", so that folder is made before "replacing", although the plan
    // lists them the other way round.
    EXPECT_TRUE(blocked.error().starts_with("create " + (work() / "replaced").string() + ": ")) << blocked.error();
    EXPECT_EQ(read_text(current()), "old");
}

}  // namespace
}  // namespace larkspin::library::replace
