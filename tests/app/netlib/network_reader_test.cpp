// The share readers over a transport whose file the test holds in memory: what
// they fetch, what they keep, how they fail, and how playback lets go of a
// tracked reader whose fetch is stuck on a silent share.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "app/netlib/live_source.hpp"
#include "app/netlib/media_release.hpp"
#include "app/netlib/network_reader.hpp"
#include "app/netlib/source_changes.hpp"
#include "app/preferences/offline.hpp"
#include "core/base/clock.hpp"
#include "core/netlib/cache.hpp"
#include "support/fake_network_backend.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

using namespace std::chrono_literals;
using larkspin::media::IoKind;
using larkspin::media::Whence;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kMiB = 1'048'576;

// The i / 251 term breaks the 256-byte repeat that i * 7 alone would have: byte 0 is 0, while byte
// 256 is 1792 + 1, cut to 1. Data taken from a neighbouring range therefore does not pass for the
// right one.
Bytes pattern(std::size_t n) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>((i * 7 + i / 251) & 0xff);
    return out;
}

// Builds readers directly over one source, without a registry or a profile. The listed size is
// given to the reader and the content to the backend, so a test can make the two disagree.
class NetworkReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        offline::set_offline(false);
        // Tests here change the source's state, so a listener left by an earlier test in the
        // process is removed first.
        netlib::set_sources_changed_listener({});
    }
    void TearDown() override { backend->release(); }

    // The share file is `file`; every read records its range.
    void serve(Bytes file) {
        file_ = std::make_shared<Bytes>(std::move(file));
        // The callback shares ownership of the file and the record, because a read that playback
        // has let go of can still be running when the test has moved on.
        backend->on_read = [file = file_, asked = asked_](std::string_view, std::uint64_t offset, std::uint64_t count) {
            {
                // Fetches may run on a thread other than the test's, so the record is locked. The
                // range is stored as asked, before it is cut to the file's size.
                std::lock_guard guard(asked->lock);
                asked->ranges.emplace_back(offset, count);
            }
            // Asked for 0 to 200 of a 100-byte file, this returns 100 bytes; asked from 100 on, it
            // returns none, as a share does at the end of a file.
            const auto from = std::min<std::uint64_t>(offset, file->size());
            const auto to = std::min<std::uint64_t>(from + count, file->size());
            return netlib::NetResult<Bytes>(Bytes(file->begin() + from, file->begin() + to));
        };
    }
    // Returns a copy made under the lock, so a test can walk through it while further reads are
    // recorded.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> asked() {
        std::lock_guard guard(asked_->lock);
        return asked_->ranges;
    }
    // Without a read slot playback has no handle on the reader, so bumps cannot release it.
    netlib::NetworkReader untracked(std::uint64_t size) { return netlib::NetworkReader(source, "Rock/a.flac", size); }

    struct Asked {
        std::mutex lock;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    };
    std::shared_ptr<Asked> asked_ = std::make_shared<Asked>();
    std::shared_ptr<Bytes> file_;
    // Must stay declared before `source`, whose initializer uses it.
    std::shared_ptr<test::FakeNetworkBackend> backend = std::make_shared<test::FakeNetworkBackend>();
    std::shared_ptr<netlib::LiveNetworkSource> source =
        std::make_shared<netlib::LiveNetworkSource>("src-1", "NAS", backend);
};

TEST_F(NetworkReaderTest, ReadsAtOrBeyondTheListedEndAskTheShareNothing) {
    serve(pattern(1000));
    auto reader = untracked(1000);
    Bytes buffer(64);
    ASSERT_EQ(reader.seek(Whence::Start, 1000).value(), 1000u);
    EXPECT_EQ(reader.read(buffer).value(), 0u);
    // A seek past the end is allowed and the position is kept as asked: 1000 + 1,000,000, not cut
    // back to 1000.
    ASSERT_EQ(reader.seek(Whence::Current, 1'000'000).value(), 1'001'000u);
    EXPECT_EQ(reader.read(buffer).value(), 0u);
    EXPECT_EQ(backend->reads.load(), 0);
    // The length is the listed size, without a request and without moving.
    EXPECT_EQ(reader.byte_length(), 1000u);
    EXPECT_EQ(reader.seek(Whence::Current, 0).value(), 1'001'000u);
}

TEST_F(NetworkReaderTest, SeeksResolveFromEachBaseAndRefuseNegativeTargets) {
    serve(pattern(1000));
    auto reader = untracked(1000);
    EXPECT_EQ(reader.seek(Whence::End, -10).value(), 990u);
    // 1000 - 1001 is -1, one byte before the start. The refusal leaves the position at 990, which
    // the query below confirms.
    const auto before = reader.seek(Whence::End, -1001);
    ASSERT_FALSE(before);
    EXPECT_EQ(before.error().io_kind, IoKind::InvalidInput);
    EXPECT_EQ(before.error().text, "seek before the start of the file");
    EXPECT_EQ(reader.seek(Whence::Current, 0).value(), 990u);
    // One byte either side of the start: 990 - 991 is refused, 990 - 990 is position 0.
    EXPECT_FALSE(reader.seek(Whence::Current, -991));
    EXPECT_EQ(reader.seek(Whence::Current, -990).value(), 0u);
    EXPECT_EQ(reader.seek(Whence::Start, 5'000'000).value(), 5'000'000u);
}

// A listed size the server may report beyond the signed 64-bit range: seeks stay
// exact up to the unsigned range and refuse only what lies outside it.
TEST_F(NetworkReaderTest, SeeksBeyondTheSignedRangeStayExact) {
    // The content hardly matters here: the reader is told the largest size there is, and its only
    // read is made at that end.
    serve(pattern(10));
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    auto reader = untracked(kMax);
    EXPECT_EQ(reader.seek(Whence::End, -5).value(), kMax - 5);
    EXPECT_EQ(reader.seek(Whence::Current, 5).value(), kMax);
    // One more than the largest unsigned value would wrap round to 0, so the seek is refused and
    // the position stays. The message is the same as for a target before the start.
    const auto past = reader.seek(Whence::Current, 1);
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error().text, "seek before the start of the file");
    EXPECT_EQ(reader.seek(Whence::Current, 0).value(), kMax);
    constexpr std::int64_t kMostBack = std::numeric_limits<std::int64_t>::min();
    // The step is -2^63, whose positive counterpart does not fit in a signed 64-bit integer, so it
    // cannot simply be negated. It leads to 2^63 - 1, from where the same step again would end at
    // -1.
    EXPECT_EQ(reader.seek(Whence::Current, kMostBack).value(), kMax - (std::uint64_t{1} << 63));
    EXPECT_FALSE(reader.seek(Whence::Current, kMostBack));  // one short of 2^63 back to 0
    EXPECT_EQ(reader.seek(Whence::Current, kMostBack + 1).value(), 0u);
    ASSERT_EQ(reader.seek(Whence::End, 0).value(), kMax);
    std::array<std::uint8_t, 4> buffer{};
    EXPECT_EQ(reader.read(buffer).value(), 0u);  // at the end: the share is not asked
}

TEST_F(NetworkReaderTest, AShareFileShorterThanListedFailsAtItsEnd) {
    serve(pattern(100));
    auto reader = untracked(200);
    Bytes buffer(200);
    const auto first = reader.read(buffer);
    ASSERT_TRUE(first);
    // A read may return less than is there, so only the upper bound is fixed; the seek below goes
    // to byte 100 whatever came.
    EXPECT_LE(*first, 100u);
    ASSERT_EQ(reader.seek(Whence::Start, 100).value(), 100u);
    // Position 100 is below the listed 200, so the reader asks and gets nothing. It reports that
    // as an error, because a result of 0 would look like a normal end and the track would seem
    // merely shorter.
    const auto second = reader.read(buffer);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().io_kind, IoKind::UnexpectedEof);
    EXPECT_EQ(second.error().text, "the file on the share is shorter than listed");
}

TEST_F(NetworkReaderTest, ReadsFetch256KiBRangesAndKeepTheLastSixteen) {
    // 5 MiB leaves room for a full 17th range after the 4 MiB that the loop reads.
    const Bytes file = pattern(5 * kMiB);
    serve(file);
    auto reader = untracked(file.size());
    Bytes got;
    Bytes buffer(4096);
    while (got.size() < 4 * kMiB) {
        const auto n = reader.read(buffer).value();
        ASSERT_GT(n, 0u);
        got.insert(got.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    }
    EXPECT_TRUE(std::equal(got.begin(), got.end(), file.begin()));
    // 4 MiB in 4096-byte reads makes 1024 reads but only 16 requests of 256 KiB; the size of the
    // caller's buffer does not affect what is fetched.
    EXPECT_EQ(backend->reads.load(), 16);
    for (const auto& [offset, count] : asked()) EXPECT_EQ(count, netlib::kReadChunk);

    ASSERT_TRUE(reader.read(buffer));  // the 17th range pushes out the first
    EXPECT_EQ(backend->reads.load(), 17);
    ASSERT_EQ(reader.ranges().size(), netlib::kMaxKeptRanges);
    // 1 MiB lies in the fifth range. Only the first was pushed out, so this is served from memory
    // and the count stays at 17.
    ASSERT_TRUE(reader.seek(Whence::Start, static_cast<std::int64_t>(kMiB)));
    ASSERT_TRUE(reader.read(buffer));  // still kept
    EXPECT_EQ(backend->reads.load(), 17);
    // Byte 10 was in the range that was pushed out, so it is fetched again, as request 18.
    ASSERT_TRUE(reader.seek(Whence::Start, 10));
    const auto n = reader.read(buffer).value();
    EXPECT_EQ(backend->reads.load(), 18);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n), file.begin() + 10));
}

TEST_F(NetworkReaderTest, ATrackedReaderStopsAskingAnUnusableSourceButServesWhatItKept) {
    serve(pattern(kMiB));
    auto slot = std::make_shared<netlib::ReadSlot>();
    netlib::NetworkReader reader(source, "a.flac", kMiB, slot);
    Bytes buffer(100);
    // Asking for 100 bytes fetches a full 256 KiB chunk, bytes 0 to 262,143, which is what the
    // cases below still read from.
    ASSERT_EQ(reader.read(buffer).value(), 100u);
    const int reads = backend->reads.load();

    struct Case {
        const char* what;
        std::function<void()> apply;
        std::function<void()> undo;
        IoKind kind;
        std::string text;
    };
    // The released case has to be last: a release is final and has no undo, so any case after it
    // would fail with the release's error instead of its own.
    const std::vector<Case> cases = {
        {"unreachable", [&] { source->set_state(netlib::SourceState::Unreachable, "down"); },
         [&] { source->set_state(netlib::SourceState::Online, std::nullopt); }, IoKind::Other,
         "unreachable: network source unreachable"},
        {"refused", [&] { source->set_state(netlib::SourceState::AuthFailed, "denied"); },
         [&] { source->set_state(netlib::SourceState::Online, std::nullopt); }, IoKind::Other,
         "unreachable: network source unreachable"},
        {"offline", [] { offline::set_offline(true); }, [] { offline::set_offline(false); }, IoKind::Other,
         "unreachable: network source unreachable"},
        {"released", [&] { slot->released.store(true); }, [] {}, IoKind::ConnectionAborted, "network read released"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.apply();
        // 500,000 is outside the kept chunk, so this read would need the share; position 20, read
        // further down, is inside it.
        ASSERT_TRUE(reader.seek(Whence::Start, 500'000));
        const auto failed = reader.read(buffer);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().io_kind, c.kind);
        EXPECT_EQ(failed.error().text, c.text);
        EXPECT_EQ(reader.seek(Whence::Current, 0).value(), 500'000u);  // a failed read moves nothing
        ASSERT_TRUE(reader.seek(Whence::Start, 20));
        EXPECT_EQ(reader.read(buffer).value(), 100u);  // from the kept range
        c.undo();
    }
    // No case reached the share: the reader refuses before it asks, not after a failed request.
    EXPECT_EQ(backend->reads.load(), reads);
}

// A tracked fetch held by a silent share, on a test clock: `bump_at` is the
// fetch's age when playback moves on.
class StalledFetchTest : public NetworkReaderTest {
protected:
    std::future<larkspin::media::Result<Bytes>> start_stalled_fetch() {
        serve(pattern(1000));
        // Held before the fetch starts, so that the fetch cannot finish before the test has a
        // chance to act on it.
        backend->hold();
        auto fetched = std::async(std::launch::async, [this] { return reader.fetch(0, 100); });
        // Held at the share, the fetch has started its watch (its first second runs from there).
        EXPECT_TRUE(test::wait_until([this] { return backend->held_calls.load() > 0; }));
        return fetched;
    }
    // The ten seconds are real time, unlike the fetch's age, which moves only when the test
    // advances its clock. A fetch that is never let go thus fails the test instead of hanging at
    // get().
    static bool ends_soon(std::future<larkspin::media::Result<Bytes>>& f) {
        return f.wait_for(10s) == std::future_status::ready;
    }

    clock::ScopedTestClock clock{1'000'000};
    // Shared by the reader and the release side: a bump marks its request in it, and the fetch
    // reads it to learn that it should end.
    std::shared_ptr<netlib::ReadSlot> slot = std::make_shared<netlib::ReadSlot>();
    netlib::NetworkReader reader{source, "a.flac", 1000, slot};
};

TEST_F(StalledFetchTest, AFetchYoungerThanASecondMayStillFinishAfterABump) {
    netlib::media::register_reader(slot, {});
    auto fetched = start_stalled_fetch();
    netlib::media::bump_generation();
    // For a fetch this young the bump leaves only a request; the release itself waits until the
    // fetch has run for a second.
    EXPECT_TRUE(slot->release_requested.load());
    EXPECT_FALSE(slot->released.load());
    backend->release();  // the data comes within the second
    ASSERT_TRUE(ends_soon(fetched));
    EXPECT_EQ(fetched.get().value().size(), 100u);
    EXPECT_FALSE(slot->released.load());
    EXPECT_FALSE(slot->release_requested.load());  // cleared with the fetch
}

TEST_F(StalledFetchTest, AFetchStillRunningAtItsSecondAfterABumpIsReleased) {
    netlib::media::register_reader(slot, {});
    auto fetched = start_stalled_fetch();
    netlib::media::bump_generation();
    // Brings the fetch to its first tick, where it finds the bump's request waiting and gives up
    // without an answer from the share.
    clock.advance(netlib::media::kReleaseTickMs);
    ASSERT_TRUE(ends_soon(fetched));
    const auto result = fetched.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "network read released");
    EXPECT_EQ(result.error().io_kind, IoKind::ConnectionAborted);
    EXPECT_TRUE(slot->released.load());
    // The share answers again from here on, so the refusal that follows comes from the slot, not
    // from the backend.
    backend->release();
    EXPECT_EQ(reader.fetch(0, 10).error().text, "network read released");  // terminal
}

TEST_F(StalledFetchTest, ABumpReleasesAFetchStuckForASecondAtOnce) {
    netlib::media::register_reader(slot, {});
    auto fetched = start_stalled_fetch();
    // At 1500 ms the fetch is past the second it is allowed. The bump therefore needs no further
    // tick to end it, and the clock is not advanced again.
    clock.advance(1500);
    // The tick at the second saw no request; only the bump lets go.
    netlib::media::bump_generation();
    ASSERT_TRUE(ends_soon(fetched));
    EXPECT_EQ(fetched.get().error().text, "network read released");
}

TEST_F(StalledFetchTest, AReleasedFetchLeavesTheSourcesHealthAlone) {
    netlib::media::register_reader(slot, {});
    auto fetched = start_stalled_fetch();
    clock.advance(1500);
    netlib::media::bump_generation();
    ASSERT_TRUE(ends_soon(fetched));
    ASSERT_EQ(fetched.get().error().text, "network read released");
    // The share answers only after playback has let go; the dropped read ends
    // (giving back its hold on the source) without recording that answer.
    backend->release();
    ASSERT_TRUE(test::wait_until([&] { return source.use_count() == 2; }));  // the fixture's and the reader's
    // The read did reach the share, so there was an answer that could have been recorded; the
    // Unknown state below shows that it was not.
    EXPECT_EQ(backend->reads.load(), 1);
    EXPECT_EQ(source->state(), netlib::SourceState::Unknown);
}

TEST_F(StalledFetchTest, BumpsWithNoFetchInFlightReleaseNothing) {
    serve(pattern(1000));
    netlib::media::register_reader(slot, {});
    netlib::media::bump_generation();
    // Neither bump may leave a request behind in an idle slot, or the fetch that follows would be
    // ended by a skip made before it began.
    netlib::media::bump_generation();
    EXPECT_FALSE(slot->released.load());
    EXPECT_FALSE(slot->release_requested.load());
    EXPECT_EQ(reader.fetch(0, 10).value().size(), 10u);
}

// A process stopped for many seconds (Ctrl-Z, a debugger) wakes to one tick,
// not to one for every second it missed.
TEST(WatchedWait, TicksMissedWhileTheClockLeaptAreNotMadeUp) {
    clock::ScopedTestClock clock{1'000'000};
    std::atomic<int> ticks{0};
    std::promise<void> held;
    // A shared future can be copied into the call and waited on there; the call then hangs until
    // the promise is set.
    auto hold = held.get_future().share();
    netlib::media::ReleaseChecks checks;
    // Returning false lets the wait go on, so the ticks are only counted and the result at the end
    // is the call's own.
    checks.on_tick = [&ticks] {
        ++ticks;
        return false;
    };
    std::atomic<bool> running{false};
    auto waited = std::async(std::launch::async, [&] {
        return netlib::media::watched<Bytes>([hold, &running]() -> netlib::NetResult<Bytes> {
            running = true;
            hold.wait();
            return Bytes{};
        }, checks);
    });
    // The wait's first second runs from before the call is handed off.
    ASSERT_TRUE(test::wait_until([&] { return running.load(); }));
    // The clock leaps over ten ticks in one step, yet the count must go to 1 and stay there.
    clock.advance(10 * netlib::media::kReleaseTickMs);
    EXPECT_TRUE(test::wait_until([&] { return ticks.load() >= 1; }));
    // What would come of a burst comes at once; a quiet spell shows there is none.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(ticks.load(), 1);
    // One ordinary interval after the leap brings exactly the next tick, so the schedule continues
    // from the present and not from the missed times.
    clock.advance(netlib::media::kReleaseTickMs);
    EXPECT_TRUE(test::wait_until([&] { return ticks.load() >= 2; }));
    held.set_value();
    ASSERT_EQ(waited.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(waited.get().has_value());
}

TEST(ReleaseSignal, CompletesAtTheFirstBumpMadeAfterIt) {
    // A signal remembers the moment it was taken, so it must be taken before the wait it is meant
    // to end.
    const auto before = netlib::media::released();
    EXPECT_FALSE(before.completed());
    netlib::media::bump_generation();
    EXPECT_TRUE(before.completed());
    const auto after = netlib::media::released();
    EXPECT_FALSE(after.completed()) << "an earlier bump does not complete a later signal";
    // Two bumps, so that a signal which recognised only the very next generation, and not any
    // later one, would fail here.
    netlib::media::bump_generation();
    netlib::media::bump_generation();
    EXPECT_TRUE(after.completed());
}

TEST_F(NetworkReaderTest, TheCachingReaderDoublesItsChunksAndFillsTheCache) {
    // The extra 123 bytes make the size no multiple of any chunk, so the last read comes up short
    // and the reader has to finish on a partial chunk.
    const Bytes file = pattern(3 * kMiB + 123);
    serve(file);
    test::TempDir dir;
    const std::string uri = "lsnet://src-1/Rock/a.flac";
    auto writer = netlib::cache::begin_write(dir.path(), 100 * kMiB, uri, file.size(), 0);
    ASSERT_TRUE(writer);
    // The reader takes over the cache writer and feeds it what it reads; the test has no further
    // hand in filling the copy.
    netlib::CachingNetworkReader reader(source, "Rock/a.flac", file.size(), std::move(writer));

    Bytes small(100);
    ASSERT_EQ(reader.read(small).value(), 100u);
    // The request is the smaller of chunk and buffer, here 100 bytes rather than 65,536. The chunk
    // still doubles, to 131,072, so growth goes by the number of reads and not by the bytes read.
    EXPECT_EQ(asked().back().second, 100u);
    EXPECT_EQ(reader.next_chunk(), 2 * netlib::kFirstCachingChunk);  // doubled all the same

    // 524,288 bytes, which the chunk size reaches at the fourth request. From then on the chunk
    // would outgrow the buffer, and the buffer sets the limit.
    Bytes buffer(512 * 1024);
    // Starts with the 100 bytes of the small read, which count towards the file and its copy like
    // any others.
    std::uint64_t total = 100;
    while (const auto n = reader.read(buffer).value()) total += n;
    EXPECT_EQ(total, file.size());
    const auto ranges = asked();
    ASSERT_GE(ranges.size(), 4u);
    EXPECT_EQ(ranges[1].second, 131'072u);
    EXPECT_EQ(ranges[2].second, 262'144u);
    EXPECT_EQ(ranges[3].second, 524'288u);
    EXPECT_EQ(ranges[4].second, 524'288u);  // bounded by the buffer

    // The reader is still alive here, so the copy is committed on reaching the end of the file,
    // not on destruction.
    const auto copy = netlib::cache::cached_file(dir.path(), uri);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->size, file.size());
}

}  // namespace
}  // namespace larkspin
