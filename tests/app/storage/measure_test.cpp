/*
 * Builds small folder trees in a temporary directory and checks what folder_size, count_files and
 * has_cache_marker report about them. The file sizes differ, so a wrong total hints at which file
 * was missed or added. Completeness is checked apart from the numbers: a missing folder is a
 * complete zero, while an unreadable subfolder leaves the rest counted and the result incomplete.
 */
#include "app/storage/measure.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <limits>
#include <string>

#include "support/in_child.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::storage {
namespace {

namespace fs = std::filesystem;

// Makes the parent folders first, since an ofstream does not create them and would fail without a
// word; 0 bytes gives an empty file.
void write(const fs::path& p, std::size_t bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
}

TEST(StorageMeasure, CountsFilesAndBytesThroughTheTree) {
    test::TempDir tmp;
    const fs::path root = tmp.path() / "cache";
    write(root / "a.bin", 100);
    write(root / "empty", 0);
    write(root / "x" / "y" / "z" / "deep.bin", 23);
    // An empty folder adds nothing: 100 + 0 + 23 gives the 123 bytes of the three files.
    fs::create_directories(root / "empty-folder");
    const FolderSize all = folder_size(root);
    EXPECT_EQ(all.files, 3U);
    EXPECT_EQ(all.bytes, 123U);
    EXPECT_TRUE(all.complete);

    const FolderSize missing = folder_size(tmp.path() / "missing");
    EXPECT_EQ(missing.files, 0U);
    EXPECT_EQ(missing.bytes, 0U);
    EXPECT_TRUE(missing.complete);
}

TEST(StorageMeasure, FlatWalkAndFilterTakeOnlyWhatTheyAsk) {
    test::TempDir tmp;
    const fs::path root = tmp.path() / "cache";
    write(root / "a.jpg", 10);
    write(root / "b.txt", 20);
    write(root / "sub" / "c.jpg", 40);
    // Without recursion sub/c.jpg drops out, leaving 10 + 20 = 30 bytes, and passing it over does
    // not make the result incomplete.
    const FolderSize flat = folder_size(root, false);
    EXPECT_EQ(flat.files, 2U);
    EXPECT_EQ(flat.bytes, 30U);
    EXPECT_TRUE(flat.complete);
    const FolderSize jpegs = folder_size(root, true, [](const fs::path& p) { return p.extension() == ".jpg"; });
    EXPECT_EQ(jpegs.files, 2U);
    EXPECT_EQ(jpegs.bytes, 50U);

    FolderSize group = jpegs;
    // The sum stops at the largest value instead of wrapping: 50 plus the maximum would otherwise
    // come to 49. One incomplete part makes the whole group incomplete.
    add_folder_size(group, FolderSize{std::numeric_limits<std::uint64_t>::max(), 1, false});
    EXPECT_EQ(group.bytes, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(group.files, 3U);
    EXPECT_FALSE(group.complete);
}

TEST(StorageMeasure, CountFilesCountsWhatTheWalkCounts) {
    test::TempDir tmp;
    const fs::path root = tmp.path() / "cache";
    write(root / "a.bin", 100);
    write(root / "empty", 0);
    write(root / "x" / "y" / "deep.bin", 23);
    // If the walk went through this link, deep.bin would be counted twice and the result would be
    // 4.
    fs::create_directory_symlink(root / "x", root / "linked-folder");
    EXPECT_EQ(count_files(root), 3U);
    EXPECT_EQ(count_files(tmp.path() / "missing"), 0U);
}

TEST(StorageMeasure, LinksAreNeitherFollowedNorCounted) {
    test::TempDir tmp;
    const fs::path big = tmp.path() / "big";
    write(big / "huge.bin", 5000);
    const fs::path root = tmp.path() / "cache";
    write(root / "own.bin", 10);
    fs::create_directory_symlink(big, root / "linked-folder");
    fs::create_symlink(big / "huge.bin", root / "linked-file");
    const FolderSize size = folder_size(root);
    EXPECT_EQ(size.files, 1U);
    EXPECT_EQ(size.bytes, 10U);
    EXPECT_TRUE(size.complete);
}

// Permissions do not bind the superuser, so a root run measures as an ordinary
// user in a child process.
TEST(StorageMeasure, UnreadableSubfolderIsLeftOut) {
    test::in_child([](const fs::path& tmp) {
        const fs::path root = tmp / "cache";
        write(root / "kept.bin", 7);
        write(root / "locked" / "hidden.bin", 1000);
        if (::geteuid() == 0) {
            constexpr uid_t kNobody = 65534;
            for (const auto& p : {tmp, root, root / "kept.bin", root / "locked", root / "locked" / "hidden.bin"}) {
                ASSERT_EQ(::chown(p.c_str(), kNobody, kNobody), 0);
            }
            // Group before user: after setuid the process no longer has the right to change its
            // group. The chown calls above need root as well, so they come first.
            ASSERT_EQ(::setgid(kNobody), 0);
            ASSERT_EQ(::setuid(kNobody), 0);
        }
        fs::permissions(root / "locked", fs::perms::none);
        const FolderSize size = folder_size(root);
        EXPECT_EQ(size.files, 1U);
        EXPECT_EQ(size.bytes, 7U);
        EXPECT_FALSE(size.complete);
        // Without its permissions back, this user could not list the folder, and so could not
        // empty it when the temporary tree is removed.
        fs::permissions(root / "locked", fs::perms::owner_all);
    });
}

TEST(StorageMeasure, CacheMarker) {
    test::TempDir tmp;
    EXPECT_FALSE(has_cache_marker(tmp.path()));
    EXPECT_FALSE(has_cache_marker(tmp.path() / "missing"));
    std::ofstream(tmp.path() / ".larkspin-cache") << "x";
    EXPECT_TRUE(has_cache_marker(tmp.path()));
}

}  // namespace
}  // namespace larkspin::storage
