/*
 * Tests Timeshift directly: a byte queue between one writer and one reader that also carries title
 * marks, a recorded end and a count of paused time. Most tests push a patterned stream whose bytes
 * reveal their position, then compare what read() returns with the expected range, so lost,
 * repeated or reordered bytes show up. Titles come out through take_pending() once the cursor has
 * passed their marks, and snapshot() gives the dropped count, window, buffered time and delay.
 * Where blocking matters, the reader or the writer runs on a second thread; pause tests move a
 * test clock instead of sleeping.
 */
#include "core/playback/live/timeshift.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <thread>
#include <vector>

#include "core/base/clock.hpp"

namespace larkspin::live {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kMiB = 1024 * 1024;

// Byte i of the stream is (i mod 251), so any byte read shows its stream position.
Bytes stream_bytes(std::uint64_t from, std::uint64_t count) {
    // 251 does not divide the chunk size, so the pattern is out of step with chunk borders: byte
    // 65,536 holds 25, not 0. A read that started over at the wrong chunk would not match.
    Bytes out(count);
    for (std::uint64_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>((from + i) % 251);
    return out;
}

// The caller's counter is the stream position of the next push. It also counts bytes the buffer
// drops later, so expected ranges can be given in stream positions.
void push_stream(Timeshift& buffer, std::uint64_t& written, std::uint64_t count) {
    buffer.push(stream_bytes(written, count));
    written += count;
}

// Reads everything buffered (with a short wait) until the buffer answers 0 or
// would block.
Bytes drain(Timeshift& buffer, std::size_t step = 100'000) {
    Bytes out;
    Bytes chunk(step);
    for (;;) {
        // An error ends the loop just as a 0 does, so the result does not tell an open, empty
        // buffer from a finished or failed one. Tests that care about the difference call read()
        // themselves.
        auto got = buffer.read(chunk, 1ms);
        if (!got || *got == 0) return out;
        out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*got));
    }
}

// Makes a single read, so the result can be smaller than n. An error also gives 0.
std::size_t read_n(Timeshift& buffer, std::size_t n) {
    Bytes chunk(n);
    auto got = buffer.read(chunk, 1ms);
    return got ? *got : 0;
}

std::optional<std::string> pending_title(Timeshift& buffer) {
    auto pending = buffer.take_pending();
    // A mark may be pending without a title, which gives nullopt. The marker text keeps that case
    // apart from nothing being pending. The call takes the mark, so a second one does not see it
    // again.
    if (!pending) return std::string("<nothing pending>");
    return pending->title;
}

TEST(Timeshift, ReadsBackPushedBytesInOrderAcrossChunks) {
    // Slices that end inside a chunk, fill one exactly and span several; reads of
    // one byte, of less than a chunk, of a chunk and of more than everything.
    for (std::size_t step : {std::size_t{1}, std::size_t{4'000}, std::size_t{65'536}, std::size_t{300'000}}) {
        Timeshift buffer;
        std::uint64_t written = 0;
        // The first two pushes add up to 65,536, exactly one chunk. The third puts a single byte
        // into the next chunk, the fourth spans several, and the total is 265,544.
        for (std::uint64_t n : {40'000u, 25'536u, 1u, 200'000u, 7u}) push_stream(buffer, written, n);
        EXPECT_EQ(drain(buffer, step), stream_bytes(0, written)) << step;
        EXPECT_EQ(buffer.snapshot().dropped, 0u);
    }
}

TEST(Timeshift, EmptyDestinationAnswersZeroAtOnceEvenWhileOpen) {
    Timeshift buffer;
    const auto start = std::chrono::steady_clock::now();
    // The 30-second time-out would show clearly if the empty destination were checked after the
    // wait instead of before it.
    auto got = buffer.read(std::span<std::uint8_t>{}, 30s);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_FALSE(buffer.end_state());
}

TEST(Timeshift, PushesAfterAnyEndAreDiscarded) {
    for (auto end : {TimeshiftEnd::closed(), TimeshiftEnd::finished(), TimeshiftEnd::failed("gone")}) {
        Timeshift buffer;
        buffer.push(Bytes{});  // nothing at all
        // finish() accepts any kind of end. Closed and finished both read as 0, while failed reads
        // as its error, and in no case do the 1000 bytes pushed afterwards appear.
        buffer.finish(end);
        buffer.push(stream_bytes(0, 1000));
        Bytes out(10);
        auto got = buffer.read(out, 1ms);
        if (end.kind == TimeshiftEnd::Kind::Failed) {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error().display(), "gone");
        } else {
            ASSERT_TRUE(got);
            EXPECT_EQ(*got, 0u);
        }
    }
}

TEST(Timeshift, ByteRateSetsAThirtyMinuteCapacityWithinBounds) {
    struct Case {
        double rate;
        std::optional<std::uint64_t> capacity;  // none: the rate is ignored
    };
    // The accepted rates run from 800 to 1,000,000 inclusive. The capacity is rate times 1800
    // seconds, kept within 4 MiB and 96 MiB: 16,000 gives 28,800,000 bytes, which needs no
    // adjustment.
    const Case cases[] = {
        {799.0, std::nullopt},
        {1'000'000.5, std::nullopt},
        {std::nan(""), std::nullopt},
        {-16'000.0, std::nullopt},
        {800.0, 4'194'304u},         // 1,440,000 raised to 4 MiB
        {16'000.0, 28'800'000u},     // 128 kbit/s
        {1'000'000.0, 100'663'296u}, // 1.8e9 lowered to 96 MiB
    };
    for (const auto& c : cases) {
        Timeshift buffer;
        buffer.set_byte_rate(c.rate);
        const auto status = buffer.snapshot();
        if (!c.capacity) {
            EXPECT_FALSE(status.window) << c.rate;
            EXPECT_FALSE(status.buffered) << c.rate;
            continue;
        }
        ASSERT_TRUE(status.window) << c.rate;
        const double window_s = std::chrono::duration<double>(*status.window).count();
        // The window is the capacity divided by the rate, so it is not 30 minutes once a bound
        // applies. At 800 bytes a second the 4 MiB minimum lasts 5242.88 seconds, and multiplying
        // back gives the capacity.
        EXPECT_NEAR(window_s * c.rate, static_cast<double>(*c.capacity), 1.0) << c.rate;
        // The capacity is also the point where unread bytes start to drop.
        std::uint64_t written = 0;
        push_stream(buffer, written, *c.capacity + 3);
        EXPECT_EQ(buffer.snapshot().dropped, 3u) << c.rate;
    }
}

TEST(Timeshift, IgnoredRateKeepsTheEarlierOne) {
    Timeshift buffer;
    buffer.set_byte_rate(16'000.0);
    buffer.set_byte_rate(799.0);
    ASSERT_TRUE(buffer.snapshot().window);
    // 28,800,000 bytes at 16,000 a second are 1800 seconds. Had the refused rate cleared or
    // replaced the first, the window would be missing or different.
    EXPECT_EQ(*buffer.snapshot().window, 1800s);
}

TEST(Timeshift, OverCapacityDropsTheOldestUnreadBytes) {
    Timeshift buffer;
    buffer.set_byte_rate(800.0);  // capacity 4 MiB
    std::uint64_t written = 0;
    push_stream(buffer, written, 5 * kMiB);
    const auto status = buffer.snapshot();
    EXPECT_EQ(status.dropped, 1 * kMiB);
    ASSERT_TRUE(status.buffered);
    // The buffered time covers unread bytes, not all bytes pushed: 4,194,304 / 800 is 5242.88
    // seconds.
    EXPECT_NEAR(std::chrono::duration<double>(*status.buffered).count(), 4.0 * kMiB / 800.0, 1e-6);
    const Bytes rest = drain(buffer);
    ASSERT_EQ(rest.size(), 4 * kMiB);
    EXPECT_EQ(rest, stream_bytes(1 * kMiB, 4 * kMiB));  // the first byte read is byte 1,048,576
}

TEST(Timeshift, LoweringTheRateTrimsAtOnce) {
    Timeshift buffer;
    std::uint64_t written = 0;
    push_stream(buffer, written, 5 * kMiB + 100);  // below the initial 96 MiB
    EXPECT_EQ(buffer.snapshot().dropped, 0u);
    // No push follows, so the trimming has to happen inside set_byte_rate() itself. The oldest
    // bytes go, and reading resumes at byte 1,048,676.
    buffer.set_byte_rate(800.0);
    EXPECT_EQ(buffer.snapshot().dropped, 1 * kMiB + 100);
    EXPECT_EQ(drain(buffer), stream_bytes(1 * kMiB + 100, 4 * kMiB));
}

TEST(Timeshift, TitleMarkTakesEffectWhenTheReadCursorReachesIt) {
    Timeshift buffer;
    std::uint64_t written = 0;
    push_stream(buffer, written, 10);
    buffer.push_title_mark("Artist - Song");  // at byte 10
    push_stream(buffer, written, 10);
    EXPECT_EQ(read_n(buffer, 9), 9u);
    EXPECT_FALSE(buffer.take_pending());
    EXPECT_EQ(read_n(buffer, 1), 1u);
    EXPECT_EQ(pending_title(buffer), "Artist - Song");
    EXPECT_FALSE(buffer.take_pending());  // taken once
}

TEST(Timeshift, MarkAtTheLiveEdgeTurnsPendingWithTheNextPush) {
    Timeshift buffer;
    std::uint64_t written = 0;
    push_stream(buffer, written, 10);
    EXPECT_EQ(read_n(buffer, 10), 10u);
    buffer.push_title_mark(std::nullopt);
    // The cursor already stands at byte 10, where the mark was placed, but no byte follows it yet.
    // The title belongs to data still to come, so it waits for the next push.
    EXPECT_FALSE(buffer.take_pending());
    push_stream(buffer, written, 5);
    auto pending = buffer.take_pending();
    // There are two levels of absence here: the outer optional says whether a mark is pending, the
    // inner one whether that mark has a title.
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->title, std::nullopt);  // a mark without a title is pending as such
}

TEST(Timeshift, OnlyTheLastOfSeveralPassedMarksStaysPending) {
    Timeshift buffer;
    std::uint64_t written = 0;
    for (const char* title : {"one", "two", "three"}) {
        push_stream(buffer, written, 1);
        buffer.push_title_mark(title);
    }
    push_stream(buffer, written, 1);
    // The marks lie at bytes 1, 2 and 3, and one read passes them all. Each later mark replaces
    // the one before it, so there is a single title to take.
    EXPECT_EQ(read_n(buffer, 4), 4u);
    EXPECT_EQ(pending_title(buffer), "three");
    EXPECT_FALSE(buffer.take_pending());
}

TEST(Timeshift, MarksPassedByDroppedBytesBecomePending) {
    Timeshift buffer;
    buffer.set_byte_rate(800.0);  // capacity 4 MiB
    std::uint64_t written = 0;
    push_stream(buffer, written, kMiB / 2);
    buffer.push_title_mark("dropped past");
    push_stream(buffer, written, kMiB / 2);
    buffer.push_title_mark("jumped to");
    push_stream(buffer, written, kMiB / 2);
    buffer.push_title_mark("still ahead");
    // This makes 5.25 MiB in all, and dropping 1.25 MiB moves the cursor past the marks at 0.5 and
    // 1 MiB. The later of the two becomes pending without any read. The mark at 1.5 MiB is still
    // 0.25 MiB ahead, so the one-byte read below does not reach it.
    push_stream(buffer, written, 15 * kMiB / 4);  // drops 1.25 MiB unread
    EXPECT_EQ(buffer.snapshot().dropped, 5 * kMiB / 4);
    EXPECT_EQ(pending_title(buffer), "jumped to");
    EXPECT_EQ(read_n(buffer, 1), 1u);
    EXPECT_FALSE(buffer.take_pending());
}

TEST(Timeshift, The513thMarkDropsTheOldest) {
    Timeshift buffer;
    std::uint64_t written = 0;
    // Mark i lies at byte i + 1, and the loop runs once more than the limit allows, so mark 0 is
    // pushed out when mark 512 arrives.
    for (std::size_t i = 0; i <= Timeshift::kMaxTitleMarks; ++i) {  // 513 marks at bytes 1..513
        push_stream(buffer, written, 1);
        buffer.push_title_mark("mark " + std::to_string(i));
    }
    push_stream(buffer, written, 1);
    EXPECT_EQ(read_n(buffer, 1), 1u);
    EXPECT_FALSE(buffer.take_pending());  // "mark 0" is gone
    EXPECT_EQ(read_n(buffer, 1), 1u);
    EXPECT_EQ(pending_title(buffer), "mark 1");
    // 514 bytes were pushed and 2 have been read, which leaves 512. The read passes marks 2 to 512
    // and leaves the last one pending.
    EXPECT_EQ(read_n(buffer, 1000), 512u);
    EXPECT_EQ(pending_title(buffer), "mark 512");
}

TEST(Timeshift, CloseOnlyWhenNothingIsUnreadAndNoEndIsRecorded) {
    Timeshift with_bytes;
    std::uint64_t written = 0;
    push_stream(with_bytes, written, 100);
    // With unread bytes the call has no effect at all: it does not remember a close for later, so
    // a second close() is needed after draining.
    with_bytes.close();
    EXPECT_FALSE(with_bytes.end_state());
    EXPECT_EQ(drain(with_bytes), stream_bytes(0, 100));
    with_bytes.close();  // now drained
    EXPECT_EQ(with_bytes.end_state(), TimeshiftEnd::closed());

    Timeshift failed;
    failed.finish(TimeshiftEnd::failed("network gave up"));
    failed.close();
    EXPECT_EQ(failed.end_state(), TimeshiftEnd::failed("network gave up"));
}

TEST(Timeshift, FirstRecordedEndWinsAndBufferedBytesComeFirst) {
    Timeshift buffer;
    std::uint64_t written = 0;
    push_stream(buffer, written, 100);
    buffer.finish(TimeshiftEnd::finished());
    buffer.finish(TimeshiftEnd::failed("later"));
    EXPECT_EQ(buffer.end_state(), TimeshiftEnd::finished());
    Bytes out(1000);
    auto first = buffer.read(out, 1ms);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, 100u);
    // The end is a lasting state, not an event that one read uses up, so each later read gives the
    // same answer. The ignored failure must not appear here either.
    for (int i = 0; i < 2; ++i) {
        auto after = buffer.read(out, 1ms);
        ASSERT_TRUE(after);
        EXPECT_EQ(*after, 0u);
    }
}

TEST(Timeshift, FailedEndReachesTheReaderAfterTheBufferedBytes) {
    Timeshift buffer;
    std::uint64_t written = 0;
    push_stream(buffer, written, 10);
    buffer.finish(TimeshiftEnd::failed("offline mode is enabled"));
    Bytes out(64);
    auto data = buffer.read(out, 1ms);
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, 10u);
    // The failure is repeated on each read once the buffered bytes are gone, so a caller that
    // retries does not mistake it for a clean end.
    for (int i = 0; i < 2; ++i) {
        auto failed = buffer.read(out, 1ms);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().kind, media::Error::Kind::Io);
        EXPECT_EQ(failed.error().io_kind, media::IoKind::Other);
        EXPECT_EQ(failed.error().display(), "offline mode is enabled");
    }
}

TEST(Timeshift, ReadOnAnOpenEmptyBufferWouldBlockAfterItsTimeout) {
    Timeshift buffer;
    Bytes out(16);
    const auto start = std::chrono::steady_clock::now();
    auto got = buffer.read(out, 500ms);
    const auto waited = std::chrono::steady_clock::now() - start;
    // A time-out is an error of kind WouldBlock, not a 0, because 0 tells the reader that the
    // stream has ended.
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().io_kind, media::IoKind::WouldBlock);
    EXPECT_GE(waited, 500ms);
    EXPECT_LT(waited, 10s);
    // Nothing changed: a later push is read normally.
    buffer.push(stream_bytes(0, 3));
    auto later = buffer.read(out, 1ms);
    ASSERT_TRUE(later);
    EXPECT_EQ(*later, 3u);
    // A time-out too long for the clock waits as long as it can, without overflow.
    auto at_once = buffer.read(std::span<std::uint8_t>{}, std::chrono::nanoseconds::max());
    EXPECT_TRUE(at_once);
}

// A reader blocked on an empty buffer wakes for a push or an end from another
// thread well before its own time-out.
TEST(Timeshift, WaitingReadWakesForAPushOrAnEnd) {
    enum class Wake { Push, Close, Finish };
    for (Wake wake : {Wake::Push, Wake::Close, Wake::Finish}) {
        Timeshift buffer;
        auto reader = std::async(std::launch::async, [&buffer] {
            Bytes out(64);
            return buffer.read(out, 60s);
        });
        // The reader has to be blocked before the wake-up is sent; otherwise the read could find
        // the bytes or the end without waiting, and the test would prove nothing.
        ASSERT_EQ(reader.wait_for(50ms), std::future_status::timeout);  // it waits
        const auto woken_at = std::chrono::steady_clock::now();
        if (wake == Wake::Push) buffer.push(stream_bytes(0, 7));
        if (wake == Wake::Close) buffer.close();
        if (wake == Wake::Finish) buffer.finish(TimeshiftEnd::finished());
        ASSERT_EQ(reader.wait_for(10s), std::future_status::ready);
        // The bound is far below the read's own 60 seconds, so an answer in time comes from the
        // wake-up and not from the time-out.
        EXPECT_LT(std::chrono::steady_clock::now() - woken_at, 10s);
        auto got = reader.get();
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, wake == Wake::Push ? 7u : 0u);
    }
}

TEST(Timeshift, PausedTimeIsTheDelayLimitedToTheWindow) {
    clock::ScopedTestClock clock(1'000'000);
    // A rate whose 30 minutes exceed 96 MiB: the window is 96 MiB / rate = 5 minutes.
    Timeshift buffer;
    // This is about 335,544 bytes a second. Thirty minutes of it would be 603,979,776 bytes, so
    // the capacity is held at 96 MiB, which lasts 300 seconds.
    buffer.set_byte_rate(100'663'296.0 / 300.0);
    ASSERT_EQ(buffer.snapshot().window, std::chrono::nanoseconds(300s));
    buffer.set_paused(true);
    // The clock counts milliseconds, so ten minutes of pause pass at once. The delay would be 600
    // seconds, but a listener cannot be further behind than the buffer reaches, so it stops at
    // 300.
    clock.advance(10 * 60 * 1000);
    EXPECT_EQ(buffer.snapshot().delay, std::chrono::nanoseconds(300s));  // while still paused
    buffer.set_paused(false);
    EXPECT_EQ(buffer.snapshot().delay, std::chrono::nanoseconds(300s));
}

TEST(Timeshift, PauseCountsFromTheFirstPauseAndResumeNeedsAPause) {
    clock::ScopedTestClock clock(5'000);
    Timeshift buffer;  // no byte rate: the delay is not limited
    // A resume without a pause before it must not start or add any counting, so 30 seconds later
    // the delay is still zero.
    buffer.set_paused(false);
    clock.advance(30'000);
    EXPECT_EQ(buffer.snapshot().delay, std::chrono::nanoseconds::zero());
    buffer.set_paused(true);
    clock.advance(60'000);
    // Pausing again while paused keeps the first start time. If it restarted the count, the delay
    // would be 60 seconds instead of 120.
    buffer.set_paused(true);
    clock.advance(60'000);
    EXPECT_EQ(buffer.snapshot().delay, std::chrono::nanoseconds(120s));
    buffer.set_paused(false);
    clock.advance(45'000);  // playing again: no longer counted
    buffer.set_paused(false);
    EXPECT_EQ(buffer.snapshot().delay, std::chrono::nanoseconds(120s));
    // A later pause adds to the earlier total: 120 seconds plus 1 gives 121. The 45 seconds of
    // playing in between do not count.
    buffer.set_paused(true);
    clock.advance(1'000);
    buffer.set_paused(false);
    const auto status = buffer.snapshot();
    EXPECT_EQ(status.delay, std::chrono::nanoseconds(121s));
    EXPECT_FALSE(status.window);
    EXPECT_FALSE(status.buffered);
}

// The writer on its own thread, the reader on another: every byte arrives once,
// in order, and the recorded end follows the last one.
TEST(Timeshift, WriterAndReaderThreadsAgreeOnTheStream) {
    Timeshift buffer;
    // The total is far below the initial 96 MiB capacity, so even a slow reader loses no bytes and
    // the full comparison holds.
    constexpr std::uint64_t kTotal = 3 * kMiB + 12'345;
    std::thread writer([&buffer] {
        std::uint64_t written = 0;
        std::uint64_t step = 1;
        while (written < kTotal) {
            const std::uint64_t n = std::min(step, kTotal - written);
            push_stream(buffer, written, n);
            // Varies the slice sizes in a repeatable way: 1, 8, 57, 400, 2801, 19,608, 37,254 and
            // so on. The added 1 keeps the step above zero, so the loop makes progress each time.
            step = step * 7 % 100'003 + 1;
        }
        buffer.finish(TimeshiftEnd::finished());
    });
    Bytes got;
    Bytes chunk(4096);
    for (;;) {
        // An error here includes running out of the 5 seconds, which fails the test. A 0 can then
        // be trusted to mean the recorded end.
        auto n = buffer.read(chunk, 5s);
        ASSERT_TRUE(n) << n.error().display();
        if (*n == 0) break;
        got.insert(got.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*n));
    }
    writer.join();
    EXPECT_EQ(got, stream_bytes(0, kTotal));
}

}  // namespace
}  // namespace larkspin::live
