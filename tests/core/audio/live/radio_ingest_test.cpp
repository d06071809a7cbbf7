// The ingest of a plain station against scripted connections: what reaches the
// buffer, when reconnects are tried, which text the stream fails with, and how a
// stop or offline mode ends a wait. The pacing is shortened through the context.
#include "core/audio/live/radio_ingest.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/audio/live/open_stream.hpp"
#include "support/process_memory.hpp"
#include "support/log_capture.hpp"
#include "support/wait.hpp"

namespace larkspin::live {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One scripted reply of a connection: bytes, the station closing, or an error.
struct Step {
    std::vector<std::uint8_t> bytes;
    std::optional<std::string> error;
    std::optional<std::string> title;  // announced before the bytes
    std::chrono::milliseconds delay{0};  // the network's time for this reply
    bool stall = false;  // a network that never answers: the read ends only when cancelled
    std::optional<std::string> thrown;  // the client underneath throws this instead of answering
};

class ScriptedStation final : public StationSource {
public:
    ScriptedStation(std::deque<Step> steps, TitleMarkHook on_title, std::optional<std::uint32_t> kbps,
                    std::optional<std::string> type, std::stop_token stop,
                    std::optional<RecordingExtent> extent = std::nullopt)
        : steps_(std::move(steps)), on_title_(std::move(on_title)), kbps_(kbps), type_(std::move(type)),
          stop_(std::move(stop)), extent_(extent) {}

    media::Result<std::size_t> read(std::span<std::uint8_t> out) override {
        if (steps_.empty()) return std::size_t{0};
        Step step = std::move(steps_.front());
        steps_.pop_front();
        if (step.stall) {
            std::mutex m;
            std::condition_variable_any cancelled;
            std::unique_lock lock(m);
            cancelled.wait(lock, stop_, [] { return false; });
            return tl::unexpected(media::Error::io(media::IoKind::Other, "the transfer was cancelled"));
        }
        if (step.delay > 0ms) std::this_thread::sleep_for(step.delay);
        if (step.thrown) throw std::runtime_error(*step.thrown);
        if (step.error) return tl::unexpected(media::Error::io(media::IoKind::ConnectionAborted, *step.error));
        if (step.title && on_title_) on_title_(step.title);
        std::copy(step.bytes.begin(), step.bytes.end(), out.begin());
        return step.bytes.size();
    }
    std::optional<std::string> content_type() const override { return type_; }
    std::optional<std::uint32_t> bitrate_kbps() const override { return kbps_; }
    std::optional<RecordingExtent> recording() const override { return extent_; }

private:
    std::deque<Step> steps_;
    TitleMarkHook on_title_;
    std::optional<std::uint32_t> kbps_;
    std::optional<std::string> type_;
    std::stop_token stop_;
    std::optional<RecordingExtent> extent_;
};

// Hands out one scripted connection per open (an error text refuses the open)
// and records when each open was asked for, and from which byte.
class StationScript {
public:
    void add(std::deque<Step> steps) { add_reply(std::move(steps), std::nullopt); }
    // A body of known length: `extent` says where it sits in its file.
    void add_recording(std::deque<Step> steps, RecordingExtent extent) {
        add_reply(std::move(steps), std::nullopt, extent);
    }
    void refuse(std::string text) { add_reply({}, std::move(text)); }
    // An open whose client throws `text` instead of answering.
    void throw_on_open(std::string text) {
        std::lock_guard lock(mutex_);
        replies_.push_back(Reply{{}, std::nullopt, std::nullopt, std::move(text)});
    }
    void set_bitrate(std::uint32_t kbps) { kbps_ = kbps; }
    void set_type(std::string type) { type_ = std::move(type); }

    StationOpener opener() {
        return [this](const std::string&, TitleMarkHook on_title, std::stop_token stop, std::uint64_t from)
                   -> tl::expected<std::unique_ptr<StationSource>, std::string> {
            std::lock_guard lock(mutex_);
            opens_.push_back(Clock::now());
            froms_.push_back(from);
            if (replies_.empty()) return tl::unexpected(std::string("connection refused"));
            Reply reply = std::move(replies_.front());
            replies_.pop_front();
            if (reply.refusal) return tl::unexpected(*reply.refusal);
            if (reply.thrown) throw std::runtime_error(*reply.thrown);
            return std::make_unique<ScriptedStation>(std::move(reply.steps), std::move(on_title), kbps_, type_,
                                                     std::move(stop), reply.extent);
        };
    }
    std::vector<Clock::time_point> opens() {
        std::lock_guard lock(mutex_);
        return opens_;
    }
    std::vector<std::uint64_t> froms() {
        std::lock_guard lock(mutex_);
        return froms_;
    }

private:
    struct Reply {
        std::deque<Step> steps;
        std::optional<std::string> refusal;
        std::optional<RecordingExtent> extent;
        std::optional<std::string> thrown;
    };
    void add_reply(std::deque<Step> steps, std::optional<std::string> refusal,
                   std::optional<RecordingExtent> extent = std::nullopt) {
        std::lock_guard lock(mutex_);
        replies_.push_back(Reply{std::move(steps), std::move(refusal), extent, std::nullopt});
    }
    std::mutex mutex_;
    std::deque<Reply> replies_;
    std::vector<Clock::time_point> opens_;
    std::vector<std::uint64_t> froms_;
    std::optional<std::uint32_t> kbps_;
    std::optional<std::string> type_;
};

Step bytes(std::size_t n, std::uint8_t value) { return Step{std::vector<std::uint8_t>(n, value), {}, {}}; }

// Waits of 40, 80, 160, 320 and 600 ms keep the ratio of the real 1-2-4-8-15 s.
IngestTimings short_timings() {
    IngestTimings t;
    t.reconnect_waits = {40ms, 80ms, 160ms, 320ms, 600ms};
    t.wait_slice = 5ms;
    return t;
}

std::vector<std::uint8_t> read_all(Timeshift& buffer) {
    std::vector<std::uint8_t> out;
    std::array<std::uint8_t, 4096> chunk{};
    for (;;) {
        auto got = buffer.read(chunk, 5s);
        if (!got || *got == 0) return out;
        out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*got));
    }
}

class RadioIngest : public ::testing::Test {
protected:
    LiveContext context() {
        LiveContext c;
        c.track_id = -7;
        c.url = "http://127.0.0.1:9/live";
        c.open_station = script.opener();
        c.timings = short_timings();
        c.offline = [this] { return offline.load(); };
        c.ingest_threads = ingests;
        return c;
    }
    StationScript script;
    std::atomic<bool> offline{false};
    // Stopped and joined first: no ingest outlives the script it reads.
    std::shared_ptr<IngestThreads> ingests = std::make_shared<IngestThreads>();
};

TEST_F(RadioIngest, DownStationIsRetriedOnTheBackoffAndFailsWithTheDropReason) {
    auto& log = test::LogCapture::instance();
    const std::size_t lost_before = log.count("radio stream lost");
    script.add({bytes(100, 1), Step{{}, std::string("connection reset by peer"), {}}});
    for (int i = 0; i < 5; ++i) script.refuse("http get: Connection refused");
    auto stream = open_stream("http://127.0.0.1:9/live", context());
    ASSERT_TRUE(stream) << stream.error();

    auto bytes_read = read_all(*stream->timeshift);  // drains the 100 bytes, then sees the failure
    EXPECT_EQ(bytes_read.size(), 100U);
    std::array<std::uint8_t, 16> probe{};
    auto end = stream->timeshift->read(probe, 1s);
    ASSERT_FALSE(end);
    EXPECT_EQ(end.error().display(), "connection reset by peer");  // not the last reconnect's error

    const auto opens = script.opens();
    ASSERT_EQ(opens.size(), 6U);  // the first open and five attempts
    const std::array<std::chrono::milliseconds, 5> waits{40ms, 80ms, 160ms, 320ms, 600ms};
    for (std::size_t i = 0; i < waits.size(); ++i) {
        const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(opens[i + 1] - opens[i]);
        EXPECT_GE(gap, waits[i]) << "attempt " << i + 1;
        EXPECT_LT(gap, waits[i] + 150ms) << "attempt " << i + 1;
    }
    // Counted from the first open: on a busy machine the drop may come before
    // the open's answer reaches the test.
    EXPECT_GE(Clock::now() - opens.front(), 1200ms);
    EXPECT_EQ(log.count("radio stream lost"), lost_before + 1);
    EXPECT_NE(log.text().find("reason=\"connection reset by peer\""), std::string::npos) << log.text();
}

TEST_F(RadioIngest, DataAfterEachReconnectResetsTheAttempts) {
    // Eight drops in a row, each reconnect delivering data: more than five
    // reconnects, and the stream goes on; the first wait is used every time.
    script.add({bytes(10, 0)});
    for (std::uint8_t i = 1; i <= 8; ++i) script.add({bytes(10, i)});
    script.add({bytes(10, 9), Step{{}, std::string("stop here"), {}}});
    auto stream = open_stream("http://127.0.0.1:9/live", context());
    ASSERT_TRUE(stream) << stream.error();
    ASSERT_TRUE(test::wait_until([&] { return script.opens().size() >= 10; }, 5s));
    const auto opens = script.opens();
    for (std::size_t i = 1; i < 10; ++i) EXPECT_LT(opens[i] - opens[i - 1], 40ms + 150ms) << "reconnect " << i;
    const auto got = read_all(*stream->timeshift);
    ASSERT_EQ(got.size(), 100U);
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], i / 10) << "byte " << i;
}

// A body of stated length is a file, not a station: once all of it came the
// stream ends as a finished one; cut short it is a drop, asked for again from
// its first missing byte when the server serves ranges, else whole.
TEST_F(RadioIngest, ARecordingEndsOnceItsWholeLengthCameAndIsTakenUpWhereItBroke) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::deque<Step>, RecordingExtent>> replies;
        std::vector<std::uint64_t> froms;
        std::size_t buffered;
        std::size_t drops;
    };
    const Step cut{{}, std::string("transfer closed with 60 bytes remaining to read"), {}};
    const std::vector<Case> cases{
        {"whole at once", {{{bytes(60, 1), bytes(40, 1)}, {0, 100, false}}}, {0}, 100, 0},
        {"a last read that fails after every byte", {{{bytes(100, 1), cut}, {0, 100, false}}}, {0}, 100, 0},
        {"cut, then the rest by range",
         {{{bytes(40, 1), cut}, {0, 100, true}}, {{bytes(60, 2)}, {40, 100, true}}}, {0, 40}, 100, 1},
        {"cut, no ranges: the whole body again",
         {{{bytes(40, 1), cut}, {0, 100, false}}, {{bytes(100, 2)}, {0, 100, false}}}, {0, 0}, 140, 1},
    };
    auto& log = test::LogCapture::instance();
    std::deque<StationScript> scripts;  // one a case, kept until every ingest is joined
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StationScript& files = scripts.emplace_back();
        for (const auto& [steps, extent] : c.replies) files.add_recording(steps, extent);
        auto opened = context();
        opened.open_station = files.opener();
        const std::size_t drops_before = log.count("radio stream dropped");
        auto stream = open_stream("http://127.0.0.1:9/file.mp3", opened);
        ASSERT_TRUE(stream) << stream.error();
        EXPECT_EQ(read_all(*stream->timeshift).size(), c.buffered);
        EXPECT_EQ(stream->timeshift->end_state(), TimeshiftEnd::finished());
        EXPECT_EQ(files.froms(), c.froms);
        EXPECT_EQ(log.count("radio stream dropped") - drops_before, c.drops);
    }
    ingests->stop_and_join();
}

// The engine sets its paused flag and then pauses the buffer in the slot. A
// pause that lands while the stream opens must reach the new buffer either way:
// here it lands right as the flag is read, after the slot names the buffer.
TEST_F(RadioIngest, APauseWhileTheStationOpensReachesTheNewBuffer) {
    script.add({bytes(10, 1)});
    auto c = context();
    const auto current = std::make_shared<CurrentTimeshift>();
    c.current = current;
    std::atomic<bool> engine_paused{false};
    c.player_paused = [&] {
        const bool was = engine_paused.exchange(true);
        current->set_paused(true);
        return was;
    };
    auto stream = open_stream("http://127.0.0.1:9/live", c);
    ASSERT_TRUE(stream) << stream.error();
    EXPECT_EQ(current->current(), stream->timeshift);
    ASSERT_TRUE(test::wait_until([&] { return stream->timeshift->snapshot().delay > 0ns; }, 2s))
        << "the new buffer was never paused";
    stream->timeshift->close();
}

TEST_F(RadioIngest, StopDuringAWaitEndsTheThreadWithinASlice) {
    auto& log = test::LogCapture::instance();
    const std::size_t drops_before = log.count("radio stream dropped");
    auto c = context();
    c.timings.reconnect_waits = {10s, 10s, 10s, 10s, 10s};
    script.add({bytes(10, 1)});  // then the station closes: the ingest waits 10 s
    auto stream = open_stream("http://127.0.0.1:9/live", c);
    ASSERT_TRUE(stream) << stream.error();
    std::weak_ptr<Timeshift> weak = stream->timeshift;
    std::array<std::uint8_t, 64> chunk{};
    auto got = stream->timeshift->read(chunk, 5s);
    ASSERT_TRUE(got);
    ASSERT_EQ(*got, 10U);
    // Give the ingest time to see the close and start its 10 s wait.
    ASSERT_TRUE(test::wait_until([&] { return log.count("radio stream dropped") > drops_before; }, 2s));
    EXPECT_TRUE(test::threads_named("radio-ingest") > 0);
    stream->timeshift->close();  // the player stopped
    const auto stopped_at = Clock::now();
    stream = tl::unexpected(std::string());
    // The ingest thread holds the last reference; it lets go once it has ended.
    EXPECT_TRUE(test::wait_until([&] { return weak.expired(); }, 2s));
    EXPECT_LT(Clock::now() - stopped_at, 500ms);
    EXPECT_EQ(script.opens().size(), 1U);
}

TEST_F(RadioIngest, StoppingTheOwnerEndsAStalledReadAndJoinsTheThread) {
    Step stalled;
    stalled.stall = true;
    script.add({bytes(10, 1), stalled});
    auto stream = open_stream("http://127.0.0.1:9/live", context());
    ASSERT_TRUE(stream) << stream.error();
    std::array<std::uint8_t, 64> chunk{};
    auto got = stream->timeshift->read(chunk, 5s);  // the ingest is in its stalled read after these
    ASSERT_TRUE(got);
    ASSERT_EQ(*got, 10U);
    EXPECT_EQ(ingests->size(), 1U);
    const auto stopping = Clock::now();
    ingests->stop_and_join();
    EXPECT_LT(Clock::now() - stopping, 1s);
    EXPECT_EQ(ingests->size(), 0U);
    EXPECT_EQ(stream->timeshift->end_state(), TimeshiftEnd::closed());
    EXPECT_EQ(script.opens().size(), 1U);  // no reconnect after a stop
    // A stopped owner starts no more ingests.
    script.add({bytes(10, 2)});
    auto refused = open_stream("http://127.0.0.1:9/live", context());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "radio ingest thread: stopped");
}

TEST_F(RadioIngest, OfflineDuringAWaitFailsTheStream) {
    auto c = context();
    c.timings.reconnect_waits = {10s, 10s, 10s, 10s, 10s};
    script.add({bytes(10, 1)});
    auto stream = open_stream("http://127.0.0.1:9/live", c);
    ASSERT_TRUE(stream) << stream.error();
    ASSERT_TRUE(test::wait_until([&] { return stream->timeshift->snapshot().dropped == 0 &&
                                              script.opens().size() == 1; }));
    offline = true;
    ASSERT_TRUE(test::wait_until([&] { return stream->timeshift->end_state().has_value(); }, 1s));
    EXPECT_EQ(*stream->timeshift->end_state(), TimeshiftEnd::failed("offline mode is enabled"));
}

// An exception from the client is that read's error or that attempt's failure:
// the stream drops, reconnects and goes on, and the program does not end.
TEST_F(RadioIngest, AThrowingReadIsADropAndAThrowingOpenAFailedAttempt) {
    auto& log = test::LogCapture::instance();
    const std::size_t drops_before = log.count("reason=\"client broke\"");
    Step broken;
    broken.thrown = "client broke";
    Step stalled;
    stalled.stall = true;
    script.add({bytes(100, 1), broken});
    script.throw_on_open("resolver broke");
    script.add({bytes(50, 2), stalled});
    auto stream = open_stream("http://127.0.0.1:9/live", context());
    ASSERT_TRUE(stream) << stream.error();

    std::vector<std::uint8_t> got;
    std::array<std::uint8_t, 256> chunk{};
    while (got.size() < 150) {
        auto n = stream->timeshift->read(chunk, 5s);
        ASSERT_TRUE(n && *n > 0) << "after " << got.size() << " bytes";
        got.insert(got.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*n));
    }
    EXPECT_EQ(got.size(), 150U);
    EXPECT_EQ(got.back(), 2);
    EXPECT_EQ(script.opens().size(), 3U);  // the first open, the throwing one, the one that answered
    EXPECT_EQ(log.count("reason=\"client broke\""), drops_before + 1) << log.text();
    EXPECT_FALSE(stream->timeshift->end_state());
}

// Anything else that throws in the ingest (here the offline switch, during a
// reconnect wait) loses the stream with that text instead of ending the program.
TEST_F(RadioIngest, AnExceptionElsewhereLosesTheStreamWithItsText) {
    auto& log = test::LogCapture::instance();
    const std::size_t lost_before = log.count("radio stream lost");
    auto c = context();
    auto calls = std::make_shared<std::atomic<int>>(0);
    // The first look is the open's; the next is in the wait after the drop.
    c.offline = [calls] {
        if (calls->fetch_add(1) >= 1) throw std::runtime_error("switch broke");
        return false;
    };
    script.add({bytes(10, 1)});
    auto stream = open_stream("http://127.0.0.1:9/live", c);
    ASSERT_TRUE(stream) << stream.error();
    EXPECT_EQ(read_all(*stream->timeshift).size(), 10U);
    std::array<std::uint8_t, 16> probe{};
    auto end = stream->timeshift->read(probe, 1s);
    ASSERT_FALSE(end);
    EXPECT_EQ(end.error().display(), "switch broke");
    EXPECT_EQ(log.count("radio stream lost"), lost_before + 1);
    EXPECT_EQ(script.opens().size(), 1U);
}

TEST_F(RadioIngest, OpeningRefusesOfflineAndPlaylistStreamsAndTakesTheAnnouncedRate) {
    offline = true;
    auto refused = open_stream("http://127.0.0.1:9/live", context());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "offline mode is enabled");
    EXPECT_TRUE(script.opens().empty());
    offline = false;

    // Announced 128 kbit/s: 16000 bytes a second, so the window is 30 minutes.
    script.set_bitrate(128);
    script.add({bytes(10, 1)});
    auto stream = open_stream("http://127.0.0.1:9/live", context());
    ASSERT_TRUE(stream) << stream.error();
    EXPECT_EQ(stream->timeshift->snapshot().window, std::chrono::nanoseconds(1800s));
    EXPECT_FALSE(stream->format_hint);
    stream->timeshift->finish(TimeshiftEnd::closed());

    // A playlist answer is handed to the HLS path, which fetches the address again
    // itself (nothing listens there, so the open fails) instead of playing it plain.
    script.set_type("application/vnd.apple.mpegurl; charset=utf-8");
    script.add({bytes(10, 1)});
    auto playlist = open_stream("http://127.0.0.1:9/live", context());
    ASSERT_FALSE(playlist);
    EXPECT_TRUE(playlist.error().starts_with("http get: ")) << playlist.error();
}

TEST_F(RadioIngest, RateOfAStationWithoutAnnouncementIsMeasuredAfterTheWarmUp) {
    auto c = context();
    c.timings.rate_measure_after = 50ms;
    c.timings.rate_window = 100ms;
    // 1600 bytes every 10 ms: about 160,000 bytes a second, whose 30 minutes
    // exceed the 96 MiB cap, so the window is 96 MiB at that rate.
    std::deque<Step> steps;
    for (int i = 0; i < 100; ++i) {
        Step step = bytes(1600, 1);
        step.delay = 10ms;
        steps.push_back(std::move(step));
    }
    script.add(std::move(steps));
    auto stream = open_stream("http://127.0.0.1:9/live", c);
    ASSERT_TRUE(stream) << stream.error();
    EXPECT_FALSE(stream->timeshift->snapshot().window);
    ASSERT_TRUE(test::wait_until([&] { return stream->timeshift->snapshot().window.has_value(); }, 3s));
    const double window_s = std::chrono::duration<double>(*stream->timeshift->snapshot().window).count();
    EXPECT_GT(window_s, 100'663'296.0 / 160'000.0 * 0.9);
    EXPECT_LT(window_s, 100'663'296.0 / 160'000.0 * 1.4);  // sleeps run long, never short
    stream->timeshift->finish(TimeshiftEnd::closed());
}

TEST(HlsAddress, PathEndingInM3u8BeforeTheQueryIsHls) {
    struct Case {
        const char* url;
        bool hls;
    };
    for (const Case& c : {Case{"http://x/live.M3U8?token=1", true}, Case{"http://x/a.m3u8#t", true},
                          Case{"http://x/stream.mp3?f=.m3u8", false}, Case{"http://x/live.m3u8.mp3", false},
                          Case{"http://x/m3u8", false}})
        EXPECT_EQ(is_hls_address(c.url), c.hls) << c.url;
    for (const char* type : {"application/vnd.apple.mpegurl; charset=UTF-8", " Audio/X-MpegURL", "audio/mpegurl"})
        EXPECT_TRUE(is_hls_content_type(type)) << type;
    EXPECT_FALSE(is_hls_content_type("audio/mpeg"));
}

}  // namespace
}  // namespace larkspin::live
