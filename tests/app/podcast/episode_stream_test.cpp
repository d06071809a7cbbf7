// Episode streams against the scripted python server on 127.0.0.1: what the
// opening answer makes of the stream, resuming a dropped body, seeks served from
// the body or by a new range, the stop that frees a stalled read, and dropped
// bodies that close their connections.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/http/test_network.hpp"
#include "app/podcast/episode_stream.hpp"
#include "core/http/client.hpp"
#include "support/http_peers.hpp"
#include "support/job_threads.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin::podcast::stream {
namespace {

// A stop frees only a wait that has lasted the release time, and a released
// stream stays released whatever its flags say afterwards.
TEST(WatchRelease, AStopReleasesOnlyAnOldEnoughWaitAndForGood) {
    using namespace std::chrono_literals;
    const auto now = std::chrono::steady_clock::now();
    StreamControl control;
    EXPECT_FALSE(watch_release(control, now - 5s, 1s));  // no stop asked
    control.stop_requested = true;
    EXPECT_FALSE(watch_release(control, now, 1s));  // the wait is too young
    EXPECT_FALSE(control.released);
    EXPECT_TRUE(watch_release(control, now - 1s, 1s));
    EXPECT_TRUE(control.released);
    control.stop_requested = false;
    EXPECT_TRUE(watch_release(control, std::chrono::steady_clock::now(), 1s));
}

// A range the stream can use gives its first byte; its total only when the
// total is a number.
TEST(ContentRangeTotal, TheFirstByteAndANumericTotalOnly) {
    struct Case {
        const char* value;
        std::optional<RangeStart> want;
    };
    const Case cases[] = {
        {"bytes 0-99/1000", RangeStart{0, 1000}},
        {"bytes 0-99/*", RangeStart{0, std::nullopt}},
        {"bytes 5-99/1000", RangeStart{5, 1000}},
        {"  Bytes 500000-999999/ +1000000 ", RangeStart{500'000, 1'000'000}},
        {"bytes 0-99/99", std::nullopt},  // the range does not fit its total
        {"bytes 0-99", std::nullopt},
        {"items 0-99/1000", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(content_range_total(c.value), c.want) << c.value;
}

constexpr std::size_t kEpisodeBytes = 1'000'000;

std::vector<std::uint8_t> episode_bytes(std::size_t n) {
    std::vector<std::uint8_t> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>((i * 7 + i / 251) % 256);
    return out;
}

class EpisodeStreamTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new test::TempDir();
        const auto data = episode_bytes(kEpisodeBytes);
        std::ofstream(dir->path() / "ep.mp3", std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        const auto big = episode_bytes(8 * kEpisodeBytes);
        std::ofstream(dir->path() / "big.mp3", std::ios::binary)
            .write(reinterpret_cast<const char*>(big.data()), static_cast<std::streamsize>(big.size()));
        python = new test::PythonHttpPeer(dir->path());
    }
    static void TearDownTestSuite() {
        delete python;
        delete dir;
    }

    std::shared_ptr<const PodcastFetcher> fetcher() {
        FetcherSettings s;
        s.is_offline = [this] { return offline.load(); };
        s.allow_loopback = true;
        auto made = PodcastFetcher::create(stream_fetcher_settings(s));
        EXPECT_TRUE(made);
        return std::make_shared<const PodcastFetcher>(std::move(*made));
    }

    tl::expected<std::unique_ptr<PodcastStream>, StreamFailure> open(const std::string& path, StreamTimings timings = {},
                                                                      StreamGate gate = {}) {
        return open_episode_stream(pool.spawn(), fetcher(), std::move(gate), StreamAddress{python->base() + path},
                                   false, timings);
    }

    static std::string peer_text(const std::string& path) {
        auto client = http::Client::create({});
        http::Request request;
        request.url = python->base() + path;
        auto got = client->fetch(request, 1 << 20);
        return got ? got->body : std::string("<failed>");
    }
    static std::vector<std::string> ranges() {
        std::vector<std::string> out;
        std::string all = peer_text("/ranges");
        for (std::size_t at = 0; at < all.size();) {
            const auto end = all.find('\n', at);
            out.push_back(all.substr(at, end - at));
            at = end + 1;
        }
        return out;
    }

    static std::vector<std::uint8_t> read_all(PodcastStream& stream, std::string* failure = nullptr) {
        std::vector<std::uint8_t> out;
        std::vector<std::uint8_t> buf(40'000);
        for (;;) {
            auto got = stream.read(buf);
            if (!got) {
                if (failure) *failure = got.error().text;
                return out;
            }
            if (*got == 0) return out;
            out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(*got));
        }
    }

    static inline test::TempDir* dir = nullptr;
    static inline test::PythonHttpPeer* python = nullptr;
    std::atomic<bool> offline{false};
    test::JobThreads pool;
};

TEST_F(EpisodeStreamTest, TheOpeningAnswerDecidesSeekingLengthAndRefusals) {
    struct Case {
        std::string path;
        bool seekable;
        std::optional<std::uint64_t> length;
        std::string failure;  // empty: opens
    };
    const Case cases[] = {
        {"/file/ep.mp3", true, kEpisodeBytes, ""},          // 206 bytes 0-999999/1000000
        {"/norange/ep.mp3", true, kEpisodeBytes, ""},       // 200, Accept-Ranges: bytes, a length
        {"/bytes/5000", false, std::nullopt, ""},           // 200 with a length but no ranges offered
        {"/norangeheader/ep.mp3", false, std::nullopt, "podcast: http_206"},
        {"/wrongrange/ep.mp3", false, std::nullopt, "podcast: http_206"},  // starts at byte 1
        {"/typedrange/ep.mp3?type=Text/HTML", false, std::nullopt, "podcast: not_audio"},
        {"/typedrange/ep.mp3?type=%20%20text/html", false, std::nullopt, "podcast: not_audio"},
        {"/typedrange/ep.mp3?type=application/octet-stream", true, kEpisodeBytes, ""},
        {"/status/404", false, std::nullopt, "podcast: http_404"},
    };
    for (const auto& c : cases) {
        auto opened = open(c.path);
        if (!c.failure.empty()) {
            ASSERT_FALSE(opened) << c.path;
            EXPECT_EQ(opened.error().message(), c.failure) << c.path;
            continue;
        }
        ASSERT_TRUE(opened) << c.path << ": " << opened.error().message();
        EXPECT_EQ((*opened)->is_seekable(), c.seekable) << c.path;
        EXPECT_EQ((*opened)->byte_length(), c.length) << c.path;
    }
}

TEST_F(EpisodeStreamTest, TheGateIsAskedBeforeTheOpeningRequest) {
    const auto before = ranges().size();
    auto opened = open("/file/ep.mp3", {}, [] { return tl::expected<void, StreamFailure>(tl::unexpect, StreamFailure::of(StreamFailure::Code::Disabled)); });
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message(), "podcast: disabled");
    EXPECT_EQ(ranges().size(), before) << "no request was sent";
}

TEST_F(EpisodeStreamTest, ADroppedBodyResumesFromItsPositionAndA200ThereFails) {
    {
        const auto before = ranges().size();
        auto opened = open("/dropat/ep.mp3?at=500000");
        ASSERT_TRUE(opened);
        const auto body = read_all(**opened);
        EXPECT_EQ(body, episode_bytes(kEpisodeBytes));
        const auto seen = ranges();
        ASSERT_EQ(seen.size(), before + 2);
        EXPECT_EQ(seen[before], "bytes=0-");
        EXPECT_EQ(seen[before + 1], "bytes=500000-");
    }
    auto opened = open("/dropat/ep.mp3?at=500000&then=200");
    ASSERT_TRUE(opened);
    std::string failure;
    const auto body = read_all(**opened, &failure);
    EXPECT_EQ(body.size(), 500'000U);
    EXPECT_EQ(failure, "podcast: http_200");
}

// The episode's address stops answering after a dropped body: the resolver that
// gave it is asked for a fresh one, and the stream goes on from there.
TEST_F(EpisodeStreamTest, AReconnectThatMeets404AsksTheResolverAgain) {
    const auto data = episode_bytes(kEpisodeBytes);
    for (const char* name : {"moving.mp3", "moved.mp3"})
        std::ofstream(dir->path() / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    std::atomic<int> asked{0};
    AddressResolver resolver = [&]() -> tl::expected<std::string, StreamFailure> {
        const bool first = asked.fetch_add(1) == 0;
        return python->base() + (first ? "/dropat/moving.mp3?at=500000" : "/dropat/moved.mp3?at=500000");
    };
    auto opened = open_episode_stream(pool.spawn(), fetcher(), {}, StreamAddress{resolver}, false);
    ASSERT_TRUE(opened) << opened.error().message();
    std::filesystem::remove(dir->path() / "moving.mp3");  // its answer is under way already
    std::string failure;
    EXPECT_EQ(read_all(**opened, &failure), data) << failure;
    EXPECT_EQ(asked.load(), 2);
    EXPECT_EQ(ranges().back(), "bytes=500000-");
}

TEST_F(EpisodeStreamTest, ShortForwardSeeksReadOnLongerOnesAndBackwardOnesAskANewRange) {
    auto opened = open("/file/ep.mp3");
    ASSERT_TRUE(opened);
    PodcastStream& stream = **opened;
    const auto data = episode_bytes(kEpisodeBytes);
    std::vector<std::uint8_t> buf(10);
    auto expect_at = [&](std::uint64_t at) {
        auto got = stream.read(buf);
        ASSERT_TRUE(got);
        ASSERT_GT(*got, 0U);
        EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(*got), data.begin() + static_cast<std::ptrdiff_t>(at))) << at;
    };
    expect_at(0);
    const auto before = ranges().size();
    ASSERT_EQ(stream.seek(media::Whence::Current, 100'000), 100'010U);
    expect_at(100'010);
    EXPECT_EQ(ranges().size(), before) << "a seek of 100,000 bytes ahead reads through the body";

    ASSERT_EQ(stream.seek(media::Whence::Current, 300'000), 400'020U);
    expect_at(400'020);
    ASSERT_EQ(stream.seek(media::Whence::Start, 1000), 1000U);
    expect_at(1000);
    auto seen = ranges();
    ASSERT_EQ(seen.size(), before + 2);
    EXPECT_EQ(seen[before], "bytes=400020-");
    EXPECT_EQ(seen[before + 1], "bytes=1000-");

    ASSERT_EQ(stream.seek(media::Whence::End, 0), kEpisodeBytes);
    EXPECT_EQ(stream.read(buf), 0U);
    EXPECT_EQ(ranges().size(), before + 2) << "a seek to the end asks nothing";
    EXPECT_EQ(stream.read(std::span<std::uint8_t>()), 0U);

    // Past the signed range is still a position; only beyond 64 bits is refused.
    constexpr auto kSignedMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    ASSERT_EQ(stream.seek(media::Whence::Start, std::numeric_limits<std::int64_t>::max()), kSignedMax);
    ASSERT_EQ(stream.seek(media::Whence::Current, 10), kSignedMax + 10);
    EXPECT_EQ(stream.read(buf), 0U);
    ASSERT_EQ(stream.seek(media::Whence::Current, std::numeric_limits<std::int64_t>::max() - 20), 2 * kSignedMax - 10);
    auto beyond = stream.seek(media::Whence::Current, 1000);
    ASSERT_FALSE(beyond);
    EXPECT_EQ(beyond.error().io_kind, media::IoKind::InvalidInput);
    EXPECT_EQ(stream.seek(media::Whence::Current, 0), 2 * kSignedMax - 10) << "a refused seek leaves the position";
}

TEST_F(EpisodeStreamTest, AStreamThatCannotSeekRefusesEverySeekAndEndsWithItsBody) {
    auto opened = open("/bytes/5000");
    ASSERT_TRUE(opened);
    auto same = (*opened)->seek(media::Whence::Current, 0);
    ASSERT_FALSE(same);
    EXPECT_EQ(same.error().io_kind, media::IoKind::Unsupported);
    EXPECT_EQ(same.error().text, "podcast: not_seekable");
    EXPECT_EQ(read_all(**opened).size(), 5000U);
}

TEST_F(EpisodeStreamTest, AStallOfTheWholeWaitIsUnreached) {
    StreamTimings quick;
    quick.wait = std::chrono::milliseconds(300);
    auto opened = open("/stall/ep.mp3?after=1000", quick);
    ASSERT_TRUE(opened);
    std::string failure;
    EXPECT_EQ(read_all(**opened, &failure).size(), 1000U);
    EXPECT_EQ(failure, "podcast: unreached");
}

// Only the reader's wait limits a pause: the pump, a chunk ahead, has waited a
// second longer when the server goes on after more than the client's default
// wait (cut to 2 s here), and the reader still gets it all.
TEST_F(EpisodeStreamTest, APauseIsTimedByTheReadersWaitNotThePumps) {
    const http::ScopedTestNetwork quick_default({.default_wait = std::chrono::seconds(2)});
    auto opened = open("/pause/ep.mp3?after=65536&for=3");
    ASSERT_TRUE(opened);
    std::vector<std::uint8_t> first(65'536);
    std::size_t got = 0;
    while (got < first.size()) {
        auto read = (*opened)->read(std::span(first).subspan(got));
        ASSERT_TRUE(read) << read.error().text;
        ASSERT_GT(*read, 0U);
        got += *read;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::string failure;
    const auto rest = read_all(**opened, &failure);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(got + rest.size(), kEpisodeBytes);
}

TEST_F(EpisodeStreamTest, AStopFreesAStalledReadAfterItsReleaseTimeAndForGood) {
    auto opened = open("/stall/ep.mp3?after=1000");
    ASSERT_TRUE(opened);
    std::vector<std::uint8_t> buf(1000);
    ASSERT_EQ((*opened)->read(buf), 1000U);
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop_current_stream();
    });
    const auto start = std::chrono::steady_clock::now();
    auto got = (*opened)->read(buf);
    const auto took = std::chrono::steady_clock::now() - start;
    stopper.join();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().io_kind, media::IoKind::ConnectionAborted);
    EXPECT_EQ(got.error().text, "network read released");
    // Not before the release time; and well short of the 30 s read wait, with room for a loaded machine.
    EXPECT_GE(took, std::chrono::milliseconds(1000));
    EXPECT_LT(took, std::chrono::seconds(20));
    auto again = (*opened)->read(buf);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().text, "network read released");
}

// A stop asked while the reader is not blocked (the body still flowing) is
// forgotten by the next wait, which ends with bytes: the break that follows is
// resumed like any other and the episode reads to its end.
TEST_F(EpisodeStreamTest, AStopAskedBetweenWaitsIsForgottenByTheNextWait) {
    const std::size_t requests_before = ranges().size();
    auto opened = open("/dropat/ep.mp3?at=500000");
    ASSERT_TRUE(opened);
    std::vector<std::uint8_t> buf(1000);
    ASSERT_EQ((*opened)->read(buf), 1000U);
    stop_current_stream();
    std::string failure;
    EXPECT_EQ(read_all(**opened, &failure).size(), kEpisodeBytes - 1000);
    EXPECT_EQ(failure, "");
    const auto seen = ranges();
    ASSERT_EQ(seen.size(), requests_before + 2);
    EXPECT_EQ(seen[requests_before + 1], "bytes=500000-");
}

// A stop still pending when a reconnect is refused sooner than the release
// time does not hide the refusal, nor release the stream: the read after it
// goes on from the body that was left.
TEST_F(EpisodeStreamTest, ARefusalWhileAStopIsPendingIsToldAndTheStreamGoesOn) {
    auto opened = open("/dropat/ep.mp3?at=500000&then=200");
    ASSERT_TRUE(opened);
    std::vector<std::uint8_t> buf(1000);
    ASSERT_EQ((*opened)->read(buf), 1000U);
    stop_current_stream();
    auto moved = (*opened)->seek(media::Whence::Start, 900'000);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().io_kind, media::IoKind::Other);
    EXPECT_EQ(moved.error().text, "podcast: http_200");
    auto next = (*opened)->read(buf);
    ASSERT_TRUE(next) << next.error().text;
    EXPECT_GT(*next, 0U);
}

TEST_F(EpisodeStreamTest, OnlyTheNewestStreamIsStopped) {
    StreamTimings quick;
    quick.release_after = std::chrono::milliseconds(0);
    quick.wait = std::chrono::milliseconds(1500);
    auto first = open("/stall/ep.mp3?after=10", quick);
    auto second = open("/stall/ep.mp3?after=10", quick);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    std::vector<std::uint8_t> buf(10);
    ASSERT_EQ((*first)->read(buf), 10U);
    ASSERT_EQ((*second)->read(buf), 10U);
    stop_current_stream();
    EXPECT_EQ((*second)->read(buf).error().text, "network read released");
    EXPECT_EQ((*first)->read(buf).error().text, "podcast: unreached") << "the older stream ran into its own wait";
}

TEST_F(EpisodeStreamTest, BackwardSeeksLeaveNoConnectionsBehind) {
    // Stalled answers of other tests may still hold their connections.
    const int earlier = std::stoi(peer_text("/connections"));
    auto opened = open("/slowfile/big.mp3");
    ASSERT_TRUE(opened);
    std::vector<std::uint8_t> buf(1000);
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE((*opened)->seek(media::Whence::Start, 4'000'000 - i * 100'000));
        ASSERT_TRUE((*opened)->read(buf));
    }
    EXPECT_TRUE(test::wait_until([&] { return std::stoi(peer_text("/connections")) <= earlier + 1; }))
        << peer_text("/connections") << " connections open";
}

TEST_F(EpisodeStreamTest, OfflineModeEndsTheBodyAndARefusedReconnectIsOffline) {
    auto opened = open("/slowfile/big.mp3");
    ASSERT_TRUE(opened);
    std::vector<std::uint8_t> buf(1000);
    ASSERT_TRUE((*opened)->read(buf));
    offline.store(true);
    std::string failure;
    read_all(**opened, &failure);
    EXPECT_EQ(failure, "podcast: offline");
}

}  // namespace
}  // namespace larkspin::podcast::stream
