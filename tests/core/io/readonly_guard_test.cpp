/*
 * Exercises a guard that makes a read-only file writable for its owner while it is held and puts
 * the old mode back when it is destroyed. The tests use real files and compare permission bits
 * before, during and after the guard's life. They also cover a file that was writable already and
 * a path that does not exist.
 */
#include "core/io/readonly_guard.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

fs::perms mode_of(const fs::path& p) { return fs::status(p).permissions() & fs::perms::mask; }

TEST(ClearReadonly, WritableFileIsLeftAlone) {
    test::TempDir tmp;
    const auto file = tmp.path() / "a.lrc";
    std::ofstream(file) << "x";
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    {
        auto guard = fs_util::clear_readonly(file);
        ASSERT_TRUE(guard);
        EXPECT_FALSE(guard->was_readonly());
        EXPECT_EQ(mode_of(file), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
    EXPECT_EQ(mode_of(file), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(ClearReadonly, ReadOnlyFileIsWritableWhileHeldAndReadOnlyAgainAfter) {
    test::TempDir tmp;
    const auto file = tmp.path() / "b.flac";
    std::ofstream(file) << "x";
    const fs::perms read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(file, read_only);
    // Declared outside the block so that the moved-to guard outlives the one it was taken from.
    std::optional<fs_util::ReadOnlyGuard> held;
    {
        auto guard = fs_util::clear_readonly(file);
        ASSERT_TRUE(guard);
        EXPECT_TRUE(guard->was_readonly());
        // Only the owner may write meanwhile: the file never becomes writable for others.
        EXPECT_EQ(mode_of(file), read_only | fs::perms::owner_write);
        held.emplace(std::move(*guard));  // the moved-from guard restores nothing
        EXPECT_EQ(mode_of(file), read_only | fs::perms::owner_write);
    }
    // Destroying the holder triggers the restore: the mode went from 0444 to 0644 and must now be
    // 0444 again.
    held.reset();
    EXPECT_EQ(mode_of(file), read_only);
}

TEST(ClearReadonly, MissingFileIsAnError) {
    test::TempDir tmp;
    const auto guard = fs_util::clear_readonly(tmp.path() / "missing");
    ASSERT_FALSE(guard);
    EXPECT_EQ(guard.error().code, std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace larkspin
