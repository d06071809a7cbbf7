/*
 * Covers what has to hold around rewriting a music file in place. Writers in one process share a
 * lock per file, opening is retried while the file is busy, and a stamp of size and time describes
 * the file's state. Further tests add a missing APE header without disturbing the bytes around it,
 * and join nested exceptions into one message. Most of them work on real files in a temporary
 * folder, while the retry test replaces opening and sleeping with functions that count their
 * calls.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <thread>

#include "core/tagio/ape_tag.hpp"
#include "core/tagio/error_chain.hpp"
#include "core/tagio/file_lock.hpp"
#include "core/tagio/open_for_rewrite.hpp"
#include "support/byte_files.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::tagio {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

using test::read_file;
using test::write_file;

TEST(FileLock, DifferentSpellingsShareOneLockAndRewritesSerialise) {
    test::TempDir dir;
    write_file(dir.path() / "song.mp3", Bytes(10, 1));
    auto plain = dir.path() / "song.mp3";
    // Gives "dir/.//song.mp3", another spelling of the same file. The pointers compared below are
    // equal only if both spellings lead to one lock object.
    auto odd = std::filesystem::path(dir.path().string() + "/./" + "/song.mp3");
    FileLockRegistry registry;
    auto a = file_write_lock(registry, plain);
    auto b = file_write_lock(registry, odd);
    EXPECT_EQ(a, b);

    // Two writers on two threads: the second may start only after the first ended.
    std::mutex m;
    // `m` guards the three flags and is separate from the file lock under test.
    std::condition_variable cv;
    bool first_holds = false, second_trying = false, second_holds = false;
    Clock::time_point first_end, second_start;
    std::thread first([&] {
        // The pointer is declared before the guard, so the guard unlocks the mutex before this
        // reference to the lock is given up.
        auto lock = file_write_lock(registry, plain);
        std::lock_guard rewrite(lock->mutex);
        std::unique_lock l(m);
        first_holds = true;
        cv.notify_all();
        // Waiting releases `m`, which lets the second thread set its flag, while the file lock
        // stays held.
        cv.wait(l, [&] { return second_trying; });
        // Had the second writer got its own lock, it would now hold it.
        EXPECT_FALSE(cv.wait_for(l, std::chrono::milliseconds(200), [&] { return second_holds; }));
        // Taken while the file lock is still held, so a writer that really had to wait cannot
        // record an earlier start.
        first_end = Clock::now();
    });
    // This thread lets go of `m` before it asks for the file lock. If it kept `m` while blocked,
    // the first thread could not wake from its wait and both would hang.
    std::thread second([&] {
        {
            std::unique_lock l(m);
            cv.wait(l, [&] { return first_holds; });
            second_trying = true;
            cv.notify_all();
        }
        auto lock = file_write_lock(registry, odd);
        std::lock_guard rewrite(lock->mutex);
        second_start = Clock::now();
        std::lock_guard l(m);
        second_holds = true;
        cv.notify_all();
    });
    first.join();
    second.join();
    // Both threads are joined, so the two times can be read without a lock. The clock is steady
    // and never runs backwards.
    EXPECT_GE(second_start, first_end);
}

// The registry does not keep locks alive. Once the last holder is gone the entry stays as a dead
// one, and making the next lock removes it: the size is 1 before and after, first for "a", then
// for "b".
TEST(FileLock, DeadEntriesArePrunedWhenANewLockIsMade) {
    test::TempDir dir;
    FileLockRegistry registry;
    std::weak_ptr<FileLock> old;
    {
        auto lock = file_write_lock(registry, dir.path() / "a");
        old = lock;
    }
    EXPECT_EQ(registry.locks.size(), 1u);
    auto other = file_write_lock(registry, dir.path() / "b");
    EXPECT_EQ(registry.locks.size(), 1u);
    EXPECT_TRUE(old.expired());
    // `other` is still held here, so its entry survives the pruning and the count rises to 2.
    auto again = file_write_lock(registry, dir.path() / "a");
    EXPECT_NE(again, other);
    EXPECT_EQ(registry.locks.size(), 2u);
}

// The file need not exist to be locked. The relative path is made absolute and its "." removed, so
// both spellings end up under one key.
TEST(FileLock, AMissingFileIsKeyedByItsAbsolutePath) {
    FileLockRegistry registry;
    const std::filesystem::path relative = "no-such-folder-for-locks/./song.mp3";
    auto a = file_write_lock(registry, relative);
    auto b = file_write_lock(registry, std::filesystem::current_path() / "no-such-folder-for-locks" / "song.mp3");
    EXPECT_EQ(a, b);
    ASSERT_EQ(registry.locks.size(), 1u);
    EXPECT_EQ(registry.locks.begin()->first,
              (std::filesystem::current_path() / "no-such-folder-for-locks" / "song.mp3").string());
}

TEST(OpenForRewrite, RetriesOnlyWhileTheFileIsHeldElsewhere) {
    struct Case {
        const char* name;
        // Attempts use these answers in order. In the last row the seventh would succeed, so
        // exactly six attempts and five pauses show that the limit is reached first.
        std::vector<int> answers;  // what each open attempt answers (-errno or a descriptor)
        bool ok;
        int attempts;
        int sleeps;
    };
    int fd = ::open("/dev/null", O_RDONLY);
    std::vector<Case> cases = {
        {"missing file: no retry", {-ENOENT}, false, 1, 0},
        {"held for a while, then free", {-EBUSY, -EBUSY, fd}, true, 3, 2},
        {"held throughout: six attempts", {-EBUSY, -EBUSY, -EBUSY, -EBUSY, -EBUSY, -EBUSY, fd}, false, 6, 5},
    };
    for (const auto& c : cases) {
        int attempts = 0, sleeps = 0;
        auto open_fn = [&](const std::filesystem::path&) {
            int answer = c.answers[static_cast<std::size_t>(attempts++)];
            // Hands out a duplicate, so `fd` stays open for the later rows and for the close after
            // the loop, whatever happens to the descriptor given away.
            return answer >= 0 ? ::dup(answer) : answer;
        };
        auto sleep_fn = [&](std::chrono::milliseconds d) {
            // Checks the length of each pause without really sleeping; the five pauses of the last
            // row would take 600 ms.
            EXPECT_EQ(d.count(), 120);
            ++sleeps;
        };
        auto r = open_for_rewrite("x", open_fn, sleep_fn);
        EXPECT_EQ(r.has_value(), c.ok) << c.name;
        EXPECT_EQ(attempts, c.attempts) << c.name;
        EXPECT_EQ(sleeps, c.sleeps) << c.name;
    }
    ::close(fd);

    test::TempDir dir;
    // From here on the default open and sleep functions are used, on real paths.
    EXPECT_FALSE(open_for_rewrite(dir.path() / "missing"));
    write_file(dir.path() / "f", Bytes(3, 0));
    auto opened = open_for_rewrite(dir.path() / "f");
    ASSERT_TRUE(opened);
    EXPECT_EQ(::write(opened->fd(), "ab", 2), 2);
    EXPECT_EQ(read_file(dir.path() / "f").size(), 3u);  // not truncated
}

TEST(FileStamp, SizeAndNanosecondModificationTime) {
    test::TempDir dir;
    auto p = dir.path() / "f";
    write_file(p, Bytes(1000, 7));
    // The first entry is the access time, the second the modification time. One second shows up in
    // the stamp as 1000000000 nanoseconds, after the size of 1000 bytes.
    struct timespec times[2] = {{1, 0}, {1, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    EXPECT_EQ(file_stamp(p).value(), "1000:1000000000");
    // Nanoseconds count forward even before 1970: -2,000,000,000 + 500 = -1,999,999,500.
    struct timespec before_1970[2] = {{-2, 500}, {-2, 500}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), before_1970, 0), 0);
    EXPECT_EQ(file_stamp(p).value(), "1000:-1999999500");
    EXPECT_FALSE(file_stamp(dir.path() / "missing"));
}

using test::le32;
using test::cat;
// Eight marker bytes, four 32-bit fields and eight reserved bytes make 32. The item count is fixed
// at 1.
Bytes ape_block(std::uint32_t version, std::uint32_t size, std::uint32_t flags) {
    Bytes b = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
    return cat({b, le32(version), le32(size), le32(1), le32(flags), Bytes(8, 0)});
}

TEST(ApeTag, HeaderIsAddedToAFooterOnlyTag) {
    test::TempDir dir;
    Bytes audio(100, 0x55);
    Bytes items(40, 0x66);
    Bytes id3v1 = cat({Bytes{'T', 'A', 'G'}, Bytes(125, 0x20)});
    auto p = dir.path() / "f.ape";
    // The size 72 is 40 bytes of items plus the 32-byte footer; an APE header is never part of it.
    // That is why the size stays 72 after the header is added, though the file grows from 300 to
    // 332 bytes.
    write_file(p, cat({audio, items, ape_block(2000, 72, 0), id3v1}));
    int fd = ::open(p.c_str(), O_RDWR);
    ASSERT_TRUE(ape_tag::ensure_header(fd));
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 0);
    ::close(fd);
    // The top flag bit says that the tag has a header, so the footer must gain it too. 0x20000000
    // marks the block that is the header, which gives 0xA0000000 there. The ID3v1 tag must still
    // come last.
    Bytes expected = cat({audio, ape_block(2000, 72, 0xA0000000), items, ape_block(2000, 72, 0x80000000), id3v1});
    EXPECT_EQ(read_file(p), expected);

    struct Unchanged {
        const char* name;
        Bytes bytes;
    };
    std::vector<Unchanged> unchanged = {
        {"already has a header", cat({audio, ape_block(2000, 72, 0xA0000000), items, ape_block(2000, 72, 0x80000000)})},
        {"version 1000", cat({audio, items, ape_block(1000, 72, 0)})},
        {"shorter than 32 bytes", Bytes(20, 1)},
    };
    for (const auto& c : unchanged) {
        write_file(p, c.bytes);
        int f = ::open(p.c_str(), O_RDWR);
        ::lseek(f, 5, SEEK_SET);
        // The descriptor was moved to offset 5 beforehand. It must be back at 0 even when nothing
        // needs writing, so callers can rely on the position in both cases.
        EXPECT_TRUE(ape_tag::ensure_header(f)) << c.name;
        EXPECT_EQ(::lseek(f, 0, SEEK_CUR), 0) << c.name;
        ::close(f);
        EXPECT_EQ(read_file(p), c.bytes) << c.name;
    }
}

// Each level is thrown from inside a catch block, because `throw_with_nested` attaches the
// exception being handled at that moment. The message runs from the outermost error to the root
// cause.
TEST(ErrorChain, CausesFollowInOrder) {
    try {
        try {
            try {
                throw std::runtime_error("disk full");
            } catch (...) {
                std::throw_with_nested(std::runtime_error("write frame"));
            }
        } catch (...) {
            std::throw_with_nested(std::runtime_error("save tags"));
        }
    } catch (const std::exception& e) {
        EXPECT_EQ(format_error_chain(e), "save tags: write frame: disk full");
    }
}

}  // namespace
}  // namespace larkspin::tagio
