/*
 * Tests playing a file from a network share through a copy that a background thread makes in
 * memory. The copy thread appends bytes to a PreloadShared, and a PreloadReader serves reads from
 * it, waits for bytes that are close, or uses a fallback stream for positions far ahead or after a
 * failed copy. GatedSource stalls the share on demand so the tests can fix the order of events
 * between the two threads. The later tests cover the choice made before any of this: whether a
 * path is on a network, and whether open_for_playback then starts a copy or opens the file
 * plainly.
 */
#include "core/playback/read_ahead/preload.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <thread>

#include "core/playback/read_ahead/network_path.hpp"
#include "core/playback/read_ahead/open_for_playback.hpp"
#include "core/tagio/byte_cursor.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::playback::read_ahead {
namespace {

using Bytes = std::vector<std::uint8_t>;
// Limits the polling loops and condition waits, so a missing event becomes a failed check.
constexpr auto kTimeout = std::chrono::seconds(10);

// A share that hands out bytes only when the test lets it: each read blocks until
// the test has granted bytes (or the end, or an error).
class GatedSource final : public media::ReadSeek {
public:
    explicit GatedSource(Bytes content) : content_(std::move(content)) {}

    // Grants add up and may exceed the content; read() limits what it hands out to the bytes that
    // exist.
    void grant(std::size_t n) {
        std::lock_guard l(m_);
        granted_ += n;
        cv_.notify_all();
    }
    void end_early() {
        std::lock_guard l(m_);
        ended_ = true;
        cv_.notify_all();
    }
    void fail() {
        std::lock_guard l(m_);
        failed_ = true;
        cv_.notify_all();
    }
    int reads() {
        std::lock_guard l(m_);
        return reads_;
    }

    media::Result<std::size_t> read(std::span<std::uint8_t> b) override {
        std::unique_lock l(m_);
        // Counted before the wait, so reads() is already 1 while the first read is still blocked.
        // Tests use this to know that a read is in progress.
        ++reads_;
        cv_.wait(l, [&] { return granted_ > pos_ || ended_ || failed_; });
        // A failure comes before granted bytes: anything granted but not yet read is lost. An
        // early end is checked after the position instead, so granted bytes are still delivered
        // first.
        if (failed_) return tl::unexpected(media::Error::io(media::IoKind::Other, "share went away"));
        if (granted_ <= pos_) return 0;
        // Hands out no more than the caller's room, the grant and the content allow. Once the
        // content is used up and the grant is larger, this gives 0, which reads as the end.
        std::size_t n = std::min({b.size(), granted_ - pos_, content_.size() - pos_});
        std::memcpy(b.data(), content_.data() + pos_, n);
        pos_ += n;
        return n;
    }
    // Does not move the position: the source is read from front to back.
    media::Result<std::uint64_t> seek(media::Whence, std::int64_t) override { return pos_; }

private:
    std::mutex m_;
    std::condition_variable cv_;
    Bytes content_;
    std::size_t granted_ = 0, pos_ = 0;
    bool ended_ = false, failed_ = false;
    int reads_ = 0;
};

Bytes pattern(std::size_t n) {
    Bytes b(n);
    // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 256 holds 1 while
    // byte 0 holds 0, so data from a wrong offset does not match.
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return b;
}

// Waits (bounded) until a reader blocks on the shared state.
bool wait_until_waiting(const std::weak_ptr<PreloadShared>& h) {
    // Nothing announces that a reader has begun to wait, so the state is polled. Tests grant or
    // release after this returns true, which shows that the read was really blocked and had to be
    // woken.
    auto deadline = std::chrono::steady_clock::now() + kTimeout;
    while (!PreloadShared::is_waiting(h)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// Holds one copy thread together with the state it fills. The source pointer is borrowed: the
// thread owns the GatedSource, so the pointer must not be used after the thread has ended.
struct Running {
    std::shared_ptr<PreloadShared> shared = std::make_shared<PreloadShared>();
    GatedSource* source = nullptr;
    std::thread thread;
    ~Running() {
        // Waits for the copy thread, so before a test ends its source must have been granted,
        // ended or failed, or its reader dropped and the stalled read let go. Otherwise this join
        // would not return.
        if (thread.joinable()) thread.join();
    }
};

void start(Running& r, Bytes content, std::uint64_t limit) {
    auto src = std::make_unique<GatedSource>(std::move(content));
    // The address has to be taken before the source is moved into the thread.
    r.source = src.get();
    r.thread = std::thread(preload_thread, std::move(src), limit, r.shared);
}

TEST(Preload, ReaderWaitsForTheCopyAndIsWokenByIt) {
    Bytes content = pattern(2'000'000);
    Running r;
    start(r, content, content.size());
    // There is no fallback stream, so each byte read has to come from the copy.
    PreloadReader reader(r.shared, nullptr, content.size());
    Bytes got(100);
    std::optional<media::Result<std::size_t>> result;
    std::thread decoder([&] { result = reader.read(got); });
    ASSERT_TRUE(wait_until_waiting(reader.handle()));
    // Grants exactly the content and no end. A further read of the source would block, so the copy
    // has to stop at its limit by itself for the thread to be joined.
    r.source->grant(content.size());
    decoder.join();
    ASSERT_TRUE(*result);
    EXPECT_EQ(**result, 100u);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), content.begin()));
    // The rest arrives; a read past the end after a clean end gives 0.
    Bytes all(content.size());
    // Going back to the start works because the copied bytes stay in memory after they have been
    // read.
    ASSERT_TRUE(reader.seek(media::Whence::Start, 0));
    EXPECT_EQ(*media::read_fully(reader, all), content.size());
    EXPECT_EQ(all, content);
    EXPECT_EQ(*reader.read(got), 0u);
}

TEST(Preload, ReleaseWakesABlockedReader) {
    Running r;
    start(r, pattern(1000), 1000);
    PreloadReader reader(r.shared, nullptr, 1000);
    std::optional<media::Result<std::size_t>> result;
    Bytes buf(10);
    std::thread decoder([&] { result = reader.read(buf); });
    ASSERT_TRUE(wait_until_waiting(reader.handle()));
    PreloadShared::release(reader.handle());
    decoder.join();
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error().io_kind, media::IoKind::ConnectionAborted);
    EXPECT_EQ(result->error().text, "network read released");
    EXPECT_FALSE(PreloadShared::is_waiting(reader.handle()));
    // The release freed the reader, not the copy thread, which is still blocked in the source.
    // Ending the source lets the thread finish so that it can be joined.
    r.source->end_early();
}

TEST(Preload, AReleaseFailsTheWaitingReadButTheCopyGoesOn) {
    Running r;
    const Bytes content = pattern(3 * kPieceLen);
    start(r, content, content.size());
    PreloadReader reader(r.shared, nullptr, content.size());
    Bytes buf(10);
    std::optional<media::Result<std::size_t>> result;
    std::thread decoder([&] { result = reader.read(buf); });
    ASSERT_TRUE(wait_until_waiting(reader.handle()));
    PreloadShared::release(reader.handle());
    decoder.join();
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error().text, "network read released");
    // The release only frees the reader: the copy fetches the whole file, and
    // the bytes it copied read as they are, up to the real end of the file.
    r.source->grant(content.size());
    // The join makes it possible to look at the shared data without its lock: no other thread
    // changes it any more.
    r.thread.join();
    EXPECT_EQ(r.shared->data.size(), content.size());
    EXPECT_FALSE(r.shared->end_message.has_value());
    // Four bytes are left and the buffer holds ten, so the read is short and the next one finds
    // the end. Neither fails, although an earlier read on this reader was released.
    ASSERT_TRUE(reader.seek(media::Whence::Start, static_cast<std::int64_t>(content.size() - 4)));
    EXPECT_EQ(*reader.read(buf), 4u);
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 4, content.end() - 4));
    EXPECT_EQ(*reader.read(buf), 0u);
}

TEST(Preload, FarReadsUseTheFallbackAndNearOnesWait) {
    Bytes content = pattern(6 * 1'048'576);
    Running r;
    start(r, content, content.size());
    PreloadReader reader(r.shared, std::make_unique<tagio::ByteCursor>(content), content.size());
    r.source->grant(1'048'576);
    {  // wait for the first MiB to be copied
        std::unique_lock l(r.shared->lock);
        ASSERT_TRUE(r.shared->arrived.wait_for(l, kTimeout, [&] { return r.shared->data.size() >= 1'048'576; }));
    }
    Bytes buf(16);
    // The copy holds 1 MiB, so this position is 4 MiB ahead of it. Waiting would stall playback
    // for all the bytes in between, so the reader turns to its fallback.
    ASSERT_TRUE(reader.seek(media::Whence::Start, 5 * 1'048'576));
    ASSERT_EQ(*reader.read(buf), 16u);  // no wait: the share is gated, only the fallback can answer
    EXPECT_TRUE(std::equal(buf.begin(), buf.end(), content.begin() + 5 * 1'048'576));

    // This is half a MiB ahead of the copy, close enough that the reader waits although it has a
    // fallback.
    ASSERT_TRUE(reader.seek(media::Whence::Start, 1'572'864));  // 1.5 MiB: waits for the copy
    std::optional<media::Result<std::size_t>> near;
    std::thread decoder([&] { near = reader.read(buf); });
    ASSERT_TRUE(wait_until_waiting(reader.handle()));
    // Together with the first grant this is 7 MiB for a 6 MiB source, so the copy can run to its
    // end and the thread can be joined.
    r.source->grant(content.size());
    decoder.join();
    ASSERT_TRUE(*near);
    EXPECT_TRUE(std::equal(buf.begin(), buf.end(), content.begin() + 1'572'864));
}

TEST(Preload, FailedCopyFallsBackOrReportsItsError) {
    Bytes content = pattern(4000);
    Running r;
    start(r, content, content.size());
    // The first 1000 bytes must be in the shared data before fail() is called, because the source
    // reports a failure ahead of bytes it has not handed out yet.
    r.source->grant(1000);
    {
        std::unique_lock l(r.shared->lock);
        ASSERT_TRUE(r.shared->arrived.wait_for(l, kTimeout, [&] { return r.shared->data.size() >= 1000; }));
    }
    r.source->fail();
    r.thread.join();
    PreloadReader without(r.shared, nullptr, content.size());
    Bytes buf(10);
    // Five of the 1000 copied bytes are left from here. The read returns those, and the error
    // comes with the next one.
    ASSERT_TRUE(without.seek(media::Whence::Start, 995));
    EXPECT_EQ(*without.read(buf), 5u);  // before the failure point: from the copy
    auto err = without.read(buf);
    ASSERT_FALSE(err);
    EXPECT_EQ(err.error().text, "share went away");
    // Uses the same failed copy, but position 2000 lies beyond the copied part and this reader has
    // a fallback, so the error stays hidden.
    PreloadReader with(r.shared, std::make_unique<tagio::ByteCursor>(content), content.size());
    ASSERT_TRUE(with.seek(media::Whence::Start, 2000));
    ASSERT_EQ(*with.read(buf), 10u);
    EXPECT_TRUE(std::equal(buf.begin(), buf.end(), content.begin() + 2000));
    // The read ended at 2010, so this would lead to position -990. A position before the start is
    // refused.
    EXPECT_FALSE(with.seek(media::Whence::Current, -3000));
    // Past the signed range is still a position (reads there find nothing).
    constexpr auto kSignedMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    ASSERT_EQ(without.seek(media::Whence::Start, std::numeric_limits<std::int64_t>::max()), kSignedMax);
    // Positions are unsigned, so the sum is computed without overflow although it no longer fits
    // the signed offset type.
    EXPECT_EQ(without.seek(media::Whence::Current, 5), kSignedMax + 5);
}

TEST(Preload, ShrunkFileEndsCleanlyAndDropStopsTheThread) {
    Running r;
    start(r, pattern(10'000), 10'000);
    r.source->grant(3000);
    // The source hands out the 3000 granted bytes first and then reports its end, well short of
    // the 10,000-byte limit.
    r.source->end_early();
    r.thread.join();
    PreloadReader reader(r.shared, nullptr, 10'000);
    Bytes buf(10);
    ASSERT_TRUE(reader.seek(media::Whence::Start, 5000));
    // Position 5000 was inside the file by its original length but lies past the 3000 bytes that
    // came. It reads as the end, not as an error, and does not wait.
    EXPECT_EQ(*reader.read(buf), 0u);

    Running dropped;
    start(dropped, pattern(3 * kPieceLen), 3 * kPieceLen);
    {
        // The reader is destroyed at the end of this block, while the copy thread is blocked in
        // its first read.
        PreloadReader gone(dropped.shared, nullptr, 3 * kPieceLen);
        auto deadline = std::chrono::steady_clock::now() + kTimeout;  // the first read is in progress
        while (dropped.source->reads() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    }
    dropped.source->grant(3 * kPieceLen);
    dropped.thread.join();
    // Only the read in progress was appended (the source went with the thread).
    EXPECT_EQ(dropped.shared->data.size(), kPieceLen);
}

// The stream dropped while the share stalls the copy's read: the drop must not
// wait for that read (it runs on the decoder thread), and the let-go thread
// ends by itself after the read, freeing the state.
TEST(Preload, DropDoesNotWaitForAStalledRead) {
    auto shared = std::make_shared<PreloadShared>();
    auto src = std::make_unique<GatedSource>(pattern(3 * kPieceLen));
    GatedSource* source = src.get();
    ASSERT_TRUE(start_preload_thread(std::move(src), 3 * kPieceLen, shared));
    auto reader = std::make_unique<PreloadReader>(shared, nullptr, 3 * kPieceLen);
    std::weak_ptr<PreloadShared> handle = shared;
    // After this the reader and the copy thread are the remaining owners of the state. The weak
    // handle expires once both have let go, which is how the end of the detached thread is
    // noticed.
    shared.reset();
    auto deadline = std::chrono::steady_clock::now() + kTimeout;  // the first read is in progress
    while (source->reads() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();

    std::mutex m;
    std::condition_variable cv;
    bool dropped = false;
    // The drop runs on a thread of its own, so if it did wait for the stalled read, the test could
    // still measure that and go on.
    std::thread decoder([&] {
        reader.reset();
        std::lock_guard l(m);
        dropped = true;
        cv.notify_all();
    });
    bool returned;
    {
        std::unique_lock l(m);
        returned = cv.wait_for(l, std::chrono::seconds(2), [&] { return dropped; });
    }
    // Done before the result is checked, so the decoder thread can be joined even if the drop was
    // waiting for this read.
    source->grant(3 * kPieceLen);  // the source goes with the thread after this
    decoder.join();
    EXPECT_TRUE(returned) << "dropping the reader waited for the stalled read";
    deadline = std::chrono::steady_clock::now() + kTimeout;
    while (!handle.expired() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_TRUE(handle.expired());
}

// The network library's copy has no limit of its own: it runs to the end its
// reader reports, here 2.5 pieces, and ends cleanly. The thread it is started on
// is let go, so the end is awaited through the shared state.
TEST(Preload, NetworkCopyRunsToItsReadersEnd) {
    const Bytes content = pattern(5 * kPieceLen / 2);
    auto shared = std::make_shared<PreloadShared>();
    ASSERT_TRUE(start_read_ahead_thread(std::make_unique<tagio::ByteCursor>(content), shared));
    {
        std::unique_lock l(shared->lock);
        // The end of the copy is signalled on the same condition as new bytes, and the data is
        // compared while the lock is held.
        ASSERT_TRUE(shared->arrived.wait_for(l, kTimeout, [&] { return shared->done; }));
        EXPECT_FALSE(shared->end_message);
        EXPECT_EQ(shared->data, content);
    }
    PreloadReader reader(shared, nullptr, content.size());
    Bytes all(content.size());
    EXPECT_EQ(*media::read_fully(reader, all), content.size());
    EXPECT_EQ(all, content);
}

TEST(NetworkPath, TextRules) {
    struct Case {
        const char* path;
        PathText expected;
    };
    // Prefixes decide first: the UNC form counts in either case, while a drive letter or device
    // path is local even though it starts with two backslashes. DriveTest means the text does not
    // settle it and the drive itself has to be asked.
    std::vector<Case> cases = {
        {R"(\\?\unc\server\share\a.flac)", PathText::Network}, {R"(\\?\UNC\server\share\a.flac)", PathText::Network},
        {R"(\\?\C:\music\a.flac)", PathText::Local},           {R"(\\.\device\a)", PathText::Local},
        {R"(\\server\share\a.flac)", PathText::Network},       {R"(\\x)", PathText::Network},
        {"/run/user/1000/gvfs/smb-share:server=nas/a.flac", PathText::Network},
        {"/home/u/.gvfs/a.flac", PathText::Network},            {"/media/SMB-Share/a.flac", PathText::Network},
        {"/home/u/music/a.flac", PathText::DriveTest},
    };
    for (const auto& c : cases) EXPECT_EQ(classify_path_text(c.path), c.expected) << c.path;
    EXPECT_TRUE(is_network_path("/mnt/nas/a.flac", [](const std::string&) { return true; }));
    // The text already says local, so the drive test's answer of true has no effect.
    EXPECT_FALSE(is_network_path(R"(\\?\C:\a.flac)", [](const std::string&) { return true; }));
}

TEST(NetworkPath, FileSystemTypes) {
    struct Case {
        std::uint32_t f_type;
        const char* mount_type;
        bool remote;
    };
    // The same f_type appears with both answers, for fuse.sshfs and for fuse.ntfs-3g, so the
    // number is not enough and the mount type has to decide.
    std::vector<Case> cases = {
        {0xFF534D42, "cifs", true},      {0xFE534D42, "smb3", true},         {0x6969, "nfs4", true},
        {0x65735546, "fuse.sshfs", true}, {0x65735546, "fuse.rclone", true}, {0x65735546, "davfs", true},
        {0x65735546, "fuse.ntfs-3g", false}, {0xEF53, "ext4", false},        {0x01021994, "tmpfs", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_remote_file_system(c.f_type, c.mount_type), c.remote) << c.mount_type;
    // The type follows the " - " separator, which the optional shared:5 field shifts, so it cannot
    // be found by counting fields. A space in a mount point is written as \040 and has to be
    // decoded before comparing.
    std::string mountinfo =
        "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "40 22 0:50 / /mnt/nas rw,nosuid - fuse.sshfs u@nas: rw\n"
        "41 22 0:51 / /mnt/nas\\040two rw shared:5 - fuse.rclone r: rw\n";
    EXPECT_EQ(mount_type_for("/mnt/nas/a.flac", mountinfo), "fuse.sshfs");
    EXPECT_EQ(mount_type_for("/mnt/nas two/a.flac", mountinfo), "fuse.rclone");
    // The mount point has to match whole path components: /mnt/nas is a text prefix of /mnt/nasty
    // but does not contain it, so the root mount answers.
    EXPECT_EQ(mount_type_for("/mnt/nasty/a.flac", mountinfo), "ext4");
    test::TempDir dir;
    EXPECT_FALSE(is_remote_drive(dir.path().string()));
}

// A file that only claims its length.
class SizedSource final : public media::ReadSeek {
public:
    explicit SizedSource(std::uint64_t length) : length_(length) {}
    // Reads give nothing, so files of 512 MiB can be simulated without the memory for them. The
    // decision rests on byte_length().
    media::Result<std::size_t> read(std::span<std::uint8_t>) override { return 0; }
    media::Result<std::uint64_t> seek(media::Whence, std::int64_t) override { return 0; }
    std::optional<std::uint64_t> byte_length() override { return length_; }

private:
    std::uint64_t length_;
};

TEST(OpenForPlayback, PreloadDecision) {
    struct Case {
        const char* name;
        std::string path;
        std::uint64_t length;
        bool open_fails;
        bool thread_fails;
        bool preloaded;
        int opens;
    };
    // The last number counts opens. A preload needs two streams, one for the copy and one as
    // fallback. A file that is too long is opened once to learn its length and again for plain
    // playing. A refused thread costs one open more than a working preload.
    std::vector<Case> cases = {
        {"remote file of exactly 512 MiB", "/mnt/nas/a.flac", kPreloadCap, false, false, true, 2},
        {"one byte more", "/mnt/nas/a.flac", kPreloadCap + 1, false, false, false, 2},
        {"local file", "/home/a.flac", 1000, false, false, false, 1},
        {"UNC text needs no drive test", R"(\\server\share\a.flac)", 1000, false, false, true, 2},
        {"thread refused", "/mnt/nas/a.flac", 1000, false, true, false, 3},
        {"pre-load open fails", "/mnt/nas/a.flac", 1000, true, false, false, 2},
    };
    for (const auto& c : cases) {
        int opens = 0;
        std::uint64_t started_limit = 0;
        OpenEnv env;
        // Says no to the UNC path, so that case is preloaded because of its text alone.
        env.is_remote_drive = [](const std::string& p) { return p.starts_with("/mnt/nas/"); };
        env.open_file = [&](const std::string&) -> media::Result<std::unique_ptr<media::ReadSeek>> {
            ++opens;
            // Each open fails in this case. The expected count of two shows that a failed open for
            // the copy still leads to a plain one, whose error the caller gets.
            if (c.open_fails) return tl::unexpected(media::Error::io(media::IoKind::NotFound, "No such file or directory"));
            return std::make_unique<SizedSource>(c.length);
        };
        // Starts no thread; it drops the source and records the limit. A refusal drops the source
        // as well, so that stream cannot be reused for plain playing.
        env.start_thread = [&](std::unique_ptr<media::ReadSeek>, std::uint64_t limit,
                               std::shared_ptr<PreloadShared>) -> tl::expected<void, std::string> {
            if (c.thread_fails) return tl::unexpected(std::string("Resource temporarily unavailable"));
            started_limit = limit;
            return {};
        };
        auto opened = open_for_playback(c.path, env);
        EXPECT_EQ(opens, c.opens) << c.name;
        if (c.open_fails) {
            ASSERT_FALSE(opened) << c.name;
            EXPECT_EQ(opened.error(), "open: No such file or directory") << c.name;
            continue;
        }
        ASSERT_TRUE(opened) << c.name;
        // Both outcomes come back through the same interface, so the concrete type shows which one
        // was chosen.
        bool is_preload = dynamic_cast<PreloadReader*>(opened->get()) != nullptr;
        EXPECT_EQ(is_preload, c.preloaded) << c.name;
        if (c.preloaded) {
            // The copy's limit is the length the opened file reported.
            EXPECT_EQ(started_limit, c.length) << c.name;
        }
    }
    // The cap of 512 MiB is inclusive: 536,870,912 bytes fit and one more does not.
    EXPECT_TRUE(fits_preload(536'870'912));
    EXPECT_FALSE(fits_preload(536'870'913));
}

TEST(OpenForPlayback, RealFilesOpenPlainly) {
    test::TempDir dir;
    auto path = (dir.path() / "a.bin").string();
    { std::ofstream(path) << "hello"; }
    auto opened = open_for_playback(path);
    ASSERT_TRUE(opened);
    Bytes buf(5);
    EXPECT_EQ(*media::read_fully(**opened, buf), 5u);
    auto missing = open_for_playback((dir.path() / "missing").string());
    ASSERT_FALSE(missing);
    // The rest of the message comes from the system, so just the prefix is checked.
    EXPECT_TRUE(missing.error().starts_with("open: "));
}

}  // namespace
}  // namespace larkspin::playback::read_ahead
