/*
 * Builds small folder trees, copies them with copy_tree and checks the CopyOutcome, a cancelled
 * flag and a file count, against what stands at the destination. One callback is asked whether to
 * stop, another is called for each file copied. The helpers write and read set up and compare the
 * contents.
 */
#include "core/io/copy_tree.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace larkspin::fs_util {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CopyTree, FilesAreCopiedAndCountedLinksSkippedAndExistingFilesReplaced) {
    test::TempDir dir;
    const fs::path src = dir.path() / "src";
    const fs::path dst = dir.path() / "dst";
    write(src / "a.bin", "a");
    write(src / "sub" / "b.bin", "b");
    write(src / "sub" / "deeper" / "c.bin", "c");
    fs::create_directories(src / "empty");
    fs::create_symlink(src / "a.bin", src / "link.bin");
    // Following this link would copy b.bin and c.bin a second time and raise the count above
    // three.
    fs::create_directory_symlink(src / "sub", src / "linked_folder");
    write(dst / "a.bin", "old");
    const auto cancel = [] { return false; };
    int calls = 0;
    auto copied = copy_tree(src, dst, cancel, [&] { ++calls; });
    ASSERT_TRUE(copied) << copied.error().message;
    // a.bin, b.bin and c.bin count, the replaced a.bin included; folders and links do not.
    EXPECT_EQ(*copied, (CopyOutcome{false, 3}));
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(read(dst / "a.bin"), "a");
    EXPECT_EQ(read(dst / "sub" / "deeper" / "c.bin"), "c");
    EXPECT_TRUE(fs::is_directory(dst / "empty"));
    // symlink_status does not follow links, so a link copied as a link would be found as well.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dst / "link.bin")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dst / "linked_folder")));
}

TEST(CopyTree, MissingAndEmptySourcesAndTheCancelFlag) {
    test::TempDir dir;
    // Asks to stop from the very start. The missing and the empty source still report an
    // uncancelled copy, because they have no entry at which the question is put.
    const auto cancel = [] { return true; };
    auto missing = copy_tree(dir.path() / "none", dir.path() / "out1", cancel, {});
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing, (CopyOutcome{false, 0}));
    EXPECT_FALSE(fs::exists(dir.path() / "out1"));

    fs::create_directories(dir.path() / "empty");
    auto empty = copy_tree(dir.path() / "empty", dir.path() / "out2" / "deep", cancel, {});
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, (CopyOutcome{false, 0})) << "the flag is read per entry only";
    EXPECT_TRUE(fs::is_directory(dir.path() / "out2" / "deep"));

    write(dir.path() / "full" / "x", "x");
    // The question comes before the entry is copied, so "x" is not counted.
    auto cancelled = copy_tree(dir.path() / "full", dir.path() / "out3", cancel, {});
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(*cancelled, (CopyOutcome{true, 0}));
}

TEST(CopyTree, AnUnwritableDestinationIsTheError) {
    test::TempDir dir;
    write(dir.path() / "src" / "x", "x");
    // A plain file in the middle of the destination path stops the folder from being created, even
    // for root, whom permission bits would not hold back.
    write(dir.path() / "file", "not a folder");
    const auto cancel = [] { return false; };
    EXPECT_FALSE(copy_tree(dir.path() / "src", dir.path() / "file" / "dst", cancel, {}));
}

}  // namespace
}  // namespace larkspin::fs_util
