// The media loopback server over real loopback connections with curl: the token
// guards the one route, which alone sees the decoded request; answers stream
// their bodies chunk by chunk, end short when a body fails, and a slow route
// holds up no other connection. The server serves on the runtime it is given,
// with no thread of its own, and closes its connections when either stops.
#include "platform/media_loopback/media_server.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/base/thread_name.hpp"
#include "platform/runtime/runtime.hpp"
#include "support/process_memory.hpp"
#include "support/idle_connections.hpp"
#include "support/line_socket.hpp"
#include "support/log_capture.hpp"
#include "support/job_threads.hpp"
#include "support/loopback_port.hpp"
#include "support/session_bus.hpp"
#include "support/wait.hpp"

namespace larkspin::media_loopback {
namespace {

// Hands out its chunks in turn, then fails when `fail_after` of them went out.
class ChunkBody : public MediaBody {
public:
    ChunkBody(std::vector<std::string> chunks, std::size_t fail_after = SIZE_MAX)
        : chunks_(std::move(chunks)), fail_after_(fail_after) {}
    tl::expected<std::vector<std::uint8_t>, std::string> next_chunk() override {
        if (next_ == fail_after_) return tl::unexpected(std::string("the share went away"));
        if (next_ == chunks_.size()) return std::vector<std::uint8_t>{};
        const std::string& chunk = chunks_[next_++];
        return std::vector<std::uint8_t>(chunk.begin(), chunk.end());
    }

private:
    std::vector<std::string> chunks_;
    std::size_t fail_after_;
    std::size_t next_ = 0;
};

MediaAnswer partial_answer(std::shared_ptr<MediaBody> body, std::uint64_t length) {
    return MediaAnswer{206,
                       {{"content-type", "video/mp4"}, {"accept-ranges", "bytes"}, {"content-range", "bytes 2-10/20"}},
                       length,
                       std::move(body)};
}

std::string fetch(const std::string& curl_args) {
    return test::shell_output("curl -s --max-time 20 -o - -w ' %{http_code}' " + curl_args).value_or("<failed>");
}

class MediaServerTest : public ::testing::Test {
protected:
    void start(MediaRoute route) {
        auto started = MediaServer::start(runtime.io_context(), token, std::move(route), jobs.post());
        ASSERT_TRUE(started) << started.error().message;
        server = std::move(*started);
        base = "http://127.0.0.1:" + std::to_string(server->port()) + "/media?token=" + token;
    }

    const std::string token = draw_token();
    runtime::Runtime runtime{2, 1};  // outlives the jobs and the server
    test::JobThreads jobs;           // outlives the server
    std::unique_ptr<MediaServer> server;
    std::string base;
};

TEST_F(MediaServerTest, TheTokenGuardsTheOneRoute) {
    std::mutex seen_mutex;
    std::vector<MediaRequest> seen;
    start([&](const MediaRequest& request) {
        std::lock_guard lock(seen_mutex);
        seen.push_back(request);
        return MediaAnswer{200, {{"content-type", "text/plain"}}, 6, std::make_shared<ChunkBody>(std::vector<std::string>{"served"})};
    });
    const std::string root = base.substr(0, base.find("/media"));
    EXPECT_EQ(fetch("'" + root + "/media?token=" + std::string(64, 'a') + "&locator=x&grant=y'"), " 403");
    EXPECT_EQ(fetch("'" + root + "/media?locator=x&grant=y'"), " 403");
    EXPECT_EQ(fetch("'" + root + "/media?token=" + token.substr(0, 63) + "'"), " 403");
    EXPECT_EQ(fetch("'" + root + "/other?token=" + token + "'"), " 404");
    EXPECT_EQ(fetch("-X POST '" + base + "'"), " 405");
    {
        std::lock_guard lock(seen_mutex);
        EXPECT_TRUE(seen.empty());
    }
    // The last of repeated keys counts; the range header is handed on as sent.
    EXPECT_EQ(fetch("-H 'Range: bytes=1-2' '" + base + "&locator=old&locator=lsnet%3A%2F%2Fnas%2FA+B%2Fx.mp4&grant=g1'"),
              "served 200");
    EXPECT_EQ(fetch("-I '" + base + "&locator=x&grant=g2'").substr(0, 8), "HTTP/1.1");
    std::lock_guard lock(seen_mutex);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].locator, "lsnet://nas/A B/x.mp4");
    EXPECT_EQ(seen[0].grant, "g1");
    EXPECT_EQ(seen[0].range, "bytes=1-2");
    EXPECT_FALSE(seen[0].head);
    EXPECT_EQ(seen[1].range, std::nullopt);
    EXPECT_TRUE(seen[1].head);
}

TEST_F(MediaServerTest, BodiesStreamInChunksAndHeadSendsTheHeadersAlone) {
    start([](const MediaRequest& request) {
        const bool failing = request.locator == "failing";
        return partial_answer(std::make_shared<ChunkBody>(std::vector<std::string>{"abc", "def", "ghi"},
                                                          failing ? 1 : SIZE_MAX),
                              9);
    });
    EXPECT_EQ(fetch("'" + base + "&locator=whole'"), "abcdefghi 206");
    const std::string head = test::shell_output("curl -s --max-time 20 -I '" + base + "&locator=whole'").value_or("");
    for (const char* header : {"content-type: video/mp4\r\n", "accept-ranges: bytes\r\n",
                               "content-range: bytes 2-10/20\r\n", "content-length: 9\r\n"})
        EXPECT_NE(head.find(header), std::string::npos) << header << " in\n" << head;
    // A body that fails closes the connection short of its announced length,
    // which curl reports as a partial transfer (18).
    const auto cut = test::shell_output("curl -s --max-time 20 -o /dev/null -w '%{size_download}' '" + base +
                                        "&locator=failing'; echo \" $?\"");
    EXPECT_EQ(cut.value_or(""), "3 18\n");
}

TEST_F(MediaServerTest, ASlowRouteHoldsUpNoOtherConnection) {
    // Held by the route rather than on the test's stack: the slow job's thread
    // is joined only after the test body returns, and nothing in this process
    // orders its last touch of the lock (taken back as its wait ends) before that
    // return; the answer's way out through curl does not count.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool slow_arrived = false;
        bool fast_answered = false;
    };
    const auto gate = std::make_shared<Gate>();
    start([gate](const MediaRequest& request) {
        if (request.locator == "slow") {
            std::unique_lock lock(gate->mutex);
            gate->slow_arrived = true;
            gate->changed.notify_all();
            // Bounded: a server that serves one request at a time never gets here.
            gate->changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate->fast_answered; });
            return MediaAnswer{
                200, {}, 4, std::make_shared<ChunkBody>(std::vector<std::string>{gate->fast_answered ? "late" : "lost"})};
        }
        return MediaAnswer{200, {}, 4, std::make_shared<ChunkBody>(std::vector<std::string>{"fast"})};
    });
    std::string slow;
    std::jthread slow_client([&] { slow = fetch("'" + base + "&locator=slow'"); });
    {
        std::unique_lock lock(gate->mutex);
        ASSERT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate->slow_arrived; }));
    }
    EXPECT_EQ(fetch("'" + base + "&locator=fast'"), "fast 200");
    {
        std::lock_guard lock(gate->mutex);
        gate->fast_answered = true;
    }
    gate->changed.notify_all();
    slow_client.join();
    EXPECT_EQ(slow, "late 200");
}

// A flood of connections that send nothing is held only up to a bound, the
// oldest closed to make room, and the player that asks next is answered.
TEST_F(MediaServerTest, SilentConnectionsAreBoundedAndShutNoPlayerOut) {
    start([](const MediaRequest&) {
        return MediaAnswer{200, {}, 4, std::make_shared<ChunkBody>(std::vector<std::string>{"clip"})};
    });
    constexpr std::size_t kSilent = 400;
    test::IdleConnections silent(server->port(), kSilent);
    ASSERT_EQ(silent.opened(), kSilent);
    EXPECT_TRUE(test::wait_until([&] { return silent.closed_by_server() >= kSilent - 128; }, std::chrono::seconds(5)))
        << silent.closed_by_server() << " of " << kSilent << " closed";
    EXPECT_EQ(fetch("'" + base + "&locator=a'"), "clip 200");
}

// A Range of thousands of ranges still reaches the route (which answers a list of
// ranges with the whole resource); a head too long to read gets a status line,
// never a dropped connection.
TEST_F(MediaServerTest, ThousandsOfRangesReachTheRouteAndAnOverlongHeadGetsA431) {
    std::mutex seen_mutex;
    std::optional<std::string> seen_range;
    int routed = 0;
    start([&](const MediaRequest& request) {
        std::lock_guard lock(seen_mutex);
        seen_range = request.range;
        ++routed;
        return MediaAnswer{200, {}, 5, std::make_shared<ChunkBody>(std::vector<std::string>{"whole"})};
    });
    std::string ranges = "bytes=0-1";
    for (int i = 1; i < 2000; ++i) ranges += "," + std::to_string(i * 400) + "-" + std::to_string(i * 400 + 1);
    ASSERT_GT(ranges.size(), 16'384U);
    EXPECT_EQ(fetch("-H 'Range: " + ranges + "' '" + base + "&locator=x&grant=g'"), "whole 200");
    {
        std::lock_guard lock(seen_mutex);
        EXPECT_TRUE(seen_range == ranges) << "the route saw " << (seen_range ? seen_range->size() : 0) << " bytes";
    }
    EXPECT_EQ(fetch("-H 'X-Filler: " + std::string(100'000, 'a') + "' '" + base + "&locator=x&grant=g'"), " 431");
    std::lock_guard lock(seen_mutex);
    EXPECT_EQ(routed, 1) << "the route never saw the refused request";
}

TEST(MediaServer, AFailureThatEndsTheServingIsLoggedAndTheProgramGoesOn) {
    auto& logs = test::LogCapture::instance();
    const std::size_t before = logs.count("media loopback stopped");
    const std::string token = draw_token();
    runtime::Runtime runtime{2, 1};
    // A runner that cannot take the job: the failure reaches the serving loop.
    auto started = MediaServer::start(runtime.io_context(), token,
                                      [](const MediaRequest&) { return MediaAnswer::refusal(404); },
                                      [](std::function<void()>) { throw std::runtime_error("no blocking thread left"); });
    ASSERT_TRUE(started) << started.error().message;
    const auto server = std::move(*started);
    const std::string url = "http://127.0.0.1:" + std::to_string(server->port()) + "/media?token=" + token;
    test::shell_output("curl -s --max-time 2 -o /dev/null '" + url + "'");
    for (int i = 0; i < 100 && logs.count("media loopback stopped") == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(logs.count("media loopback stopped"), before + 1);
    EXPECT_NE(logs.text().find("no blocking thread left"), std::string::npos);
}

// Its first chunk goes out at once; the second waits until released.
class HeldBody : public MediaBody {
public:
    tl::expected<std::vector<std::uint8_t>, std::string> next_chunk() override {
        std::unique_lock lock(mutex_);
        if (++calls_ == 1) return std::vector<std::uint8_t>{'a', 'b', 'c'};
        held_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return released_; });
        return std::vector<std::uint8_t>{'d', 'e', 'f'};
    }
    bool wait_held() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return held_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int calls_ = 0;
    bool held_ = false;
    bool released_ = false;
};

std::string media_head(const std::string& token, std::string_view locator) {
    return "GET /media?token=" + token + "&locator=" + std::string(locator) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
}

// The server has no thread of its own: it serves on the runtime it is given.
// Its stop never waits for that runtime, and closes the listener and every open
// connection, whether the owner lets go first (one body's chunk still being
// read, whose late result is dropped) or the runtime shuts down first.
TEST(MediaServer, ServesOnTheGivenRuntimeAndClosesItsConnectionsWhenEitherStops) {
    const std::string token = draw_token();
    const auto held = std::make_shared<HeldBody>();
    const MediaRoute route = [held](const MediaRequest& request) {
        if (request.locator == "held") return MediaAnswer{200, {}, 6, held};
        return MediaAnswer{200, {}, 6, std::make_shared<ChunkBody>(std::vector<std::string>{"served"})};
    };
    auto start_on = [&](runtime::Runtime& runtime) {
        return MediaServer::start(runtime.io_context(), token, route,
                                  [&runtime](std::function<void()> job) { runtime.spawn_blocking(std::move(job)); });
    };
    auto url = [&](std::uint16_t port) {
        return "'http://127.0.0.1:" + std::to_string(port) + "/media?token=" + token + "&locator=x'";
    };
    {
        SCOPED_TRACE("the owner lets go first");
        runtime::Runtime runtime{2, 1};
        // Its threads name themselves once running: until then they carry the
        // name of the thread that started them, as a sanitizer's own thread,
        // started with the first of them, does for good.
        ASSERT_TRUE(test::wait_until([] {
            return test::threads_named(base::kernel_thread_name("larkspin-rt")) == 2 &&
                   test::threads_named(base::kernel_thread_name("larkspin-blocking")) == 1;
        })) << ::testing::PrintToString(test::thread_names());
        const auto before = test::thread_names();
        auto started = start_on(runtime);
        ASSERT_TRUE(started) << started.error().message;
        auto server = std::move(*started);
        const std::uint16_t port = server->port();
        EXPECT_EQ(fetch(url(port)), "served 200");
        test::LineSocket idle(port);
        test::LineSocket streaming(port);
        ASSERT_TRUE(idle.connected() && streaming.connected());
        ASSERT_TRUE(idle.send(media_head(token, "x")));  // a head that never ends
        ASSERT_TRUE(streaming.send(media_head(token, "held") + "\r\n"));
        ASSERT_TRUE(streaming.read_until("abc"));
        ASSERT_TRUE(held->wait_held());
        EXPECT_EQ(test::thread_names(), before);
        EXPECT_FALSE(idle.readable_now());

        server.reset();
        EXPECT_TRUE(idle.closed_by_peer());
        EXPECT_TRUE(streaming.closed_by_peer());
        EXPECT_TRUE(test::wait_until([&] { return !test::accepts_on_loopback(port); }));
        // The held read ends after the stop; the runtime's single blocking thread
        // runs the next job only once it has.
        held->release();
        std::promise<void> after;
        runtime.spawn_blocking([&after] { after.set_value(); });
        EXPECT_EQ(after.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(test::thread_names(), before);
    }
    {
        SCOPED_TRACE("the runtime shuts down first");
        runtime::Runtime runtime{2, 1};
        auto started = start_on(runtime);
        ASSERT_TRUE(started) << started.error().message;
        auto server = std::move(*started);
        const std::uint16_t port = server->port();
        test::LineSocket idle(port);
        ASSERT_TRUE(idle.connected());
        ASSERT_TRUE(idle.send(media_head(token, "x")));
        EXPECT_EQ(fetch(url(port)), "served 200");
        EXPECT_FALSE(idle.readable_now());

        runtime.shutdown();
        EXPECT_TRUE(idle.closed_by_peer());
        EXPECT_FALSE(test::accepts_on_loopback(port));
        server.reset();
    }
}

TEST(MediaServer, TokensAreTwoVersionFourUuids) {
    const std::regex shape("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}");
    std::set<std::string> drawn;
    for (int i = 0; i < 8; ++i) {
        const auto token = draw_token();
        EXPECT_TRUE(std::regex_match(token, shape)) << token;
        drawn.insert(token);
    }
    EXPECT_EQ(drawn.size(), 8u);
}

}  // namespace
}  // namespace larkspin::media_loopback
