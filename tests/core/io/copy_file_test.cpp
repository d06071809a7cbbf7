/*
 * Copies files with copy_file_contents and checks the target's bytes, its permission bits and, on
 * failure, which path the error names. Sources are written by put and read back through bytes_of,
 * mostly inside a temporary folder that belongs to one test. Two tests depend on the machine: one
 * needs a second file system at /dev/shm, the other user and mount namespaces, and each skips
 * itself where these are absent.
 */
#include "core/io/copy_file.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "support/in_child.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::fs_util {
namespace {

namespace fs = std::filesystem;

// The fixed seed gives the same bytes on every run, so a failure can be repeated. Random content
// also shows a block that was lost, doubled or swapped, which a repeated letter would hide.
std::string random_bytes(std::size_t size) {
    std::mt19937 gen(7);
    std::string bytes(size, '\0');
    for (auto& b : bytes) b = static_cast<char>(gen());
    return bytes;
}

void put(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CopyFileContents, CopiesEmptyAndLargeFilesOverOldOnesWithTheSourceBits) {
    test::TempDir dir;
    // 17 bytes past 3 MiB, so a copy in blocks of a larger power of two ends with a partly filled
    // one.
    const std::string big = random_bytes((3u << 20) + 17);
    struct Case {
        const char* name;
        std::string bytes;
    };
    for (const Case& c : {Case{"empty", ""}, Case{"small", "abc"}, Case{"big", big}}) {
        const fs::path from = dir.path() / "src" / c.name;
        const fs::path to = dir.path() / "dst" / c.name;
        put(from, c.bytes);
        fs::permissions(from, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        put(to, std::string(5000, 'o'));  // longer than two of the sources: must be cut
        ASSERT_TRUE(copy_file_contents(from, to)) << c.name;
        EXPECT_EQ(bytes_of(to), c.bytes) << c.name;
        EXPECT_EQ(fs::status(to).permissions(), fs::status(from).permissions()) << c.name;
    }
}

TEST(CopyFileContents, PseudoFilesWithoutASizeAreCopiedWhole) {
    test::TempDir dir;
    // The kernel reports a size of 0 for files under /proc, so a copy that trusted the size would
    // write nothing. The root mount's line contains " / ", which proves that content arrived.
    ASSERT_TRUE(copy_file_contents("/proc/self/mountinfo", dir.path() / "mountinfo"));
    EXPECT_NE(bytes_of(dir.path() / "mountinfo").find(" / "), std::string::npos);
}

// Across two file systems the kernel declines (EXDEV) and the bytes go through
// the program's own buffer.
TEST(CopyFileContents, AcrossFileSystemsTheHandCopyTakesOver) {
    test::TempDir dir;
    struct stat shm {};
    struct stat here {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    // /dev/shm is shared by the whole machine; the process id keeps test runs at the same time
    // from using one file.
    const fs::path from = fs::path("/dev/shm") / ("copy-file-test-" + std::to_string(::getpid()));
    const std::string bytes = random_bytes((1u << 20) + 3);
    put(from, bytes);
    // The result is stored and the source removed before the assertion. A failed ASSERT returns at
    // once, and the temporary folder's cleanup does not reach /dev/shm.
    const bool copied = copy_file_contents(from, dir.path() / "out").has_value();
    fs::remove(from);
    ASSERT_TRUE(copied);
    EXPECT_EQ(bytes_of(dir.path() / "out"), bytes);
}

TEST(CopyFileContents, LinksAndFoldersAreRefusedAndAMissingSourceIsNamed) {
    test::TempDir dir;
    put(dir.path() / "real", "x");
    fs::create_symlink(dir.path() / "real", dir.path() / "link");
    fs::create_directories(dir.path() / "folder");
    EXPECT_FALSE(copy_file_contents(dir.path() / "link", dir.path() / "a"));
    EXPECT_FALSE(copy_file_contents(dir.path() / "folder", dir.path() / "b"));
    // Opening a dangling link for writing with O_CREAT would create the file it points to. Hence
    // two checks: the copy is refused, and "victim" has not appeared.
    fs::create_symlink(dir.path() / "victim", dir.path() / "dangling");
    EXPECT_FALSE(copy_file_contents(dir.path() / "real", dir.path() / "dangling"));
    EXPECT_FALSE(fs::exists(dir.path() / "victim"));
    const auto missing = copy_file_contents(dir.path() / "none", dir.path() / "c");
    ASSERT_FALSE(missing);
    // The file it failed on is kept beside the system's text, for the log.
    EXPECT_EQ(missing.error().context, (dir.path() / "none").string()) << missing.error().described();
}

void write_proc(const char* file, const std::string& text) { std::ofstream(file) << text; }

// A mount namespace of the calling process's own, with its user mapped to
// itself so that its files keep their owner.
bool own_mount_namespace() {
    // Both ids are read before unshare, since an unmapped user in a new namespace sees the
    // overflow id instead of its own. For user 1000 the map reads "1000 1000 1": one id, mapped to
    // itself.
    const auto uid = std::to_string(::geteuid());
    const auto gid = std::to_string(::getegid());
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    // The kernel lets an unprivileged process write gid_map only after setgroups is denied, so
    // this line has to come first.
    write_proc("/proc/self/setgroups", "deny");
    write_proc("/proc/self/uid_map", uid + " " + uid + " 1");
    write_proc("/proc/self/gid_map", gid + " " + gid + " 1");
    // Making every mount private keeps the tmpfs mounted later from spreading to other namespaces.
    return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// A full disk: a small tmpfs in a mount namespace of the child's own.
TEST(CopyFileContents, AFullTargetIsTheErrorOfTheTarget) {
    if (std::system("unshare -rm true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no mount namespaces here";
    test::in_child([](const fs::path& tmp) {
        const fs::path small = tmp / "small";
        fs::create_directories(small);
        // 1 MiB against a tmpfs of 64 KiB: the space runs out partway through. The source lies
        // outside `small`, so only the target's file system is full.
        put(tmp / "big", random_bytes(1u << 20));
        ASSERT_TRUE(own_mount_namespace()) << std::strerror(errno);
        ASSERT_EQ(::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
        const auto copied = copy_file_contents(tmp / "big", small / "big");
        ASSERT_FALSE(copied);
        EXPECT_EQ(copied.error().code, std::errc::no_space_on_device) << copied.error().message;
        EXPECT_EQ(copied.error().context, (small / "big").string());
        ::umount(small.c_str());
    });
}

}  // namespace
}  // namespace larkspin::fs_util
