// The live sync socket: its address rules, the back-off, and the supervisor
// against the stand-in's WebSocket (notices, bursts, pings, close, idle, TLS),
// run on the shared runtime with no thread of its own.
#include "app/remote/sync_socket.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <mutex>

#include "app/preferences/offline.hpp"
#include "app/profiles/lifecycle.hpp"
#include "app/remote/socket_address.hpp"
#include "app/state/activation.hpp"
#include "core/base/clock.hpp"
#include "core/base/thread_name.hpp"
#include "core/http/test_network.hpp"
#include "platform/runtime/runtime.hpp"
#include "support/companion_profile.hpp"
#include "support/local_tls.hpp"
#include "support/log_capture.hpp"
#include "support/process_memory.hpp"
#include "support/wait.hpp"

namespace larkspin::test {
namespace {

namespace socket = remote::socket;
using std::chrono::milliseconds;

TEST(SocketUrl, FollowsTheServerSchemeAndKeepsTheRestAsWritten) {
    struct Case {
        std::string_view server;
        std::int64_t cursor;
        std::string_view url;
    };
    const Case cases[] = {
        {"https://host///", 7, "wss://host/api/v2/sync/socket?after=7"},
        {"HTTP://Host:80", 3, "ws://Host:80/api/v2/sync/socket?after=3"},
        {"HTTPS://Host/base/", 42, "wss://Host/base/api/v2/sync/socket?after=42"},
        {"http://10.0.0.5:8080", 0, "ws://10.0.0.5:8080/api/v2/sync/socket?after=0"},
        {"http://", 0, "ws:///api/v2/sync/socket?after=0"},
        {"http://h", -5, "ws://h/api/v2/sync/socket?after=-5"},
    };
    for (const auto& c : cases) {
        auto url = socket::socket_url(c.server, c.cursor);
        ASSERT_TRUE(url) << c.server;
        EXPECT_EQ(*url, c.url);
    }
    for (const std::string_view bad : {"ftp://host", "", "///"}) {
        auto refused = socket::socket_url(bad, 0);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().to_string(),
                  "server URL must start with http:// or https:// (got '" + std::string(bad) + "')");
    }
}

TEST(SocketUrl, OnlyPlainSocketsToOtherHostsAreCleartextRemote) {
    struct Case {
        std::string_view url;
        bool cleartext;
    };
    const Case cases[] = {
        {"ws://localhost/x", false},       {"ws://LocalHost:9/x", false},   {"ws://127.8.0.1/x", false},
        {"ws://[::1]:8080/x", false},      {"ws://localhost.example/x", true}, {"ws://localhostx/x", true},
        {"ws://192.168.1.2/x", true},      {"ws:///x", true},               {"wss://192.168.1.2/x", false},
        {"wss://example.org/x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(socket::is_cleartext_remote(c.url), c.cleartext) << c.url;
}

TEST(SocketUrl, TheUpgradeRequestCarriesTheBearerAndRefusesControlBytes) {
    auto request = socket::build_request("wss://[::1]:8443/base/api/v2/sync/socket?after=9", "tok");
    ASSERT_TRUE(request);
    EXPECT_TRUE(request->tls);
    EXPECT_EQ(request->host, "::1");
    EXPECT_EQ(request->host_header, "[::1]:8443");
    EXPECT_EQ(request->port, 8443);
    EXPECT_EQ(request->target, "/base/api/v2/sync/socket?after=9");
    EXPECT_EQ(request->authorization, "Bearer tok");
    // The URL reader skips the empty authority of a special scheme: the request
    // builds, and connecting to its host is what fails.
    EXPECT_TRUE(socket::build_request("ws:///api/v2/sync/socket?after=0", "tok"));
    auto refused = socket::build_request("ws://h/x", "a\nb");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string().rfind("invalid bearer header: ", 0), 0U);
    EXPECT_TRUE(socket::build_request("ws://h/x", "a\tb"));
}

TEST(SocketBackoff, DoublesOnFailureToTheLimitAndResetsOnANotice) {
    const socket::RunResult failed = tl::unexpected(AppError::other("x"));
    std::vector<std::int64_t> waits;
    milliseconds backoff = socket::kFirstBackoff;
    for (int i = 0; i < 8; ++i) {
        backoff = socket::next_backoff(backoff, failed);
        waits.push_back(backoff.count() / 1000);
    }
    EXPECT_EQ(waits, (std::vector<std::int64_t>{10, 20, 40, 80, 160, 300, 300, 300}));
    EXPECT_EQ(socket::next_backoff(backoff, socket::RunResult(false)), backoff);
    EXPECT_EQ(socket::next_backoff(backoff, socket::RunResult(true)), socket::kFirstBackoff);
}

class SyncSocketTest : public CompanionProfileTest {
protected:
    void SetUp() override {
        CompanionProfileTest::SetUp();
        app = std::make_shared<framework::AppHandle>();
        app->events = framework::EventBus::create();
        app->state = std::make_shared<framework::ManagedState>();
        app->state->manage(state);
        app->state->manage(seal);
        app->runtime = std::make_shared<runtime::Runtime>(2, 2);
        synced_sub = app->events->listen("remote:synced", [this](const framework::Event& e) {
            std::lock_guard lock(mutex);
            synced.push_back(e.payload_json);
        });
        sign_in_here();
        put("UPDATE remote_binding SET cursor = 42, bootstrapped_at = 1");
    }
    // As the program's exit does: the runtime's work ends (the socket with it)
    // before the state goes.
    void TearDown() override { app->runtime->shutdown(); }

    wire::Value sockets() const { return *wire::Value::parse(*peer->control("sockets", "")); }
    std::int64_t opened() const { return *sockets()["opened"].if_int(); }
    // Journal page requests so far: one per pass on a bootstrapped binding.
    std::size_t passes() const {
        std::size_t n = 0;
        for (const auto& line : peer->request_lines()) n += line.starts_with("GET /api/v2/sync/changes") ? 1 : 0;
        return n;
    }
    std::vector<std::string> synced_events() {
        std::lock_guard lock(mutex);
        return synced;
    }
    void start() { socket::run(*app); }
    void connected_and_synced() {
        ASSERT_TRUE(wait_until([&] { return sockets()["open"].if_int() && *sockets()["open"].if_int() == 1; }));
        ASSERT_TRUE(wait_until([&] { return passes() == 1; }));
    }

    std::shared_ptr<framework::AppHandle> app;
    std::mutex mutex;
    std::vector<std::string> synced;
    framework::Subscription synced_sub;
};

TEST_F(SyncSocketTest, ConnectsWithTheCursorAndTheBearerAndSyncsAtOnce) {
    start();
    connected_and_synced();
    EXPECT_EQ(sockets()["afters"].dump(), "[42]");
    for (const auto& request : peer->requests()) {
        if (*request["path"].if_string() != "/api/v2/sync/socket") continue;
        EXPECT_EQ(*request["headers"]["authorization"].if_string(), "Bearer access-1");
        EXPECT_FALSE(request["headers"].contains("user-agent"));
        EXPECT_EQ(*request["target"].if_string(), "/api/v2/sync/socket?after=42");
    }
    EXPECT_TRUE(synced_events().empty());  // nothing applied, no snapshot
}

TEST_F(SyncSocketTest, ABurstOfNoticesGivesOnePassAndAnnouncesTheCursor) {
    start();
    connected_and_synced();
    ASSERT_TRUE(peer->control("world", R"({"journal":[{"cursor":43,"entity_type":"favorite","entity_id":"t",
        "action":"upsert"}]})"));
    ASSERT_TRUE(peer->control("socket/notice", R"({"count":3,"gap_ms":100})"));
    ASSERT_TRUE(wait_until([&] { return passes() == 2; }));
    EXPECT_TRUE(wait_until([&] { return synced_events().size() == 1; }));
    EXPECT_EQ(synced_events(), (std::vector<std::string>{"43"}));
    // The quiet time has passed well before a second pass could start.
    EXPECT_FALSE(wait_until([&] { return passes() > 2; }, milliseconds(600)));
}

TEST_F(SyncSocketTest, PingsAreAnsweredWhileListening) {
    start();
    connected_and_synced();
    ASSERT_TRUE(peer->control("socket/ping"));
    EXPECT_TRUE(wait_until([&] { return *sockets()["pongs"].if_int() == 1; }));
}

std::size_t thread_count() {
    std::size_t n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

TEST_F(SyncSocketTest, ListensOnTheSharedRuntimeWithNoThreadOfItsOwn) {
    const std::size_t before = thread_count();
    start();
    connected_and_synced();
    // Connected and waiting for a frame: no thread of its own, named or not (one
    // that a request started for a moment has ended by then).
    EXPECT_EQ(threads_named(base::kernel_thread_name("larkspin-sync-socket")), 0U);
    EXPECT_TRUE(wait_until([&] { return thread_count() <= before; })) << thread_count() << " threads, " << before
                                                                       << " before the start";
    // And the connection still answers a notice with a pass.
    ASSERT_TRUE(peer->control("socket/notice", R"({"count":1})"));
    EXPECT_TRUE(wait_until([&] { return passes() == 2; }));
}

// Moves the test clock a second at a time until `happened` holds (the socket
// task arms its timers on its own schedule); answers the seconds it took, or
// -1 when it never held within `limit_s`.
template <class Happened>
int seconds_until(clock::ScopedTestClock& clock, Happened happened, int limit_s) {
    for (int s = 1; s <= limit_s; ++s) {
        clock.advance(1'000);
        if (wait_until(happened, milliseconds(30))) return s;
    }
    return -1;
}

// The same for an event due long after the start: the first `steady_s` seconds
// go a second at a time, as above, so the socket task has armed its timer;
// then the clock leaps to `leap_to_s`, and an event due at any second of the leap
// shows right after it, counted as `leap_to_s`; the seconds after go one at a
// time again. Each second stepped costs a real wait, so this keeps two minutes
// of idling from costing seconds of real time.
template <class Happened>
int seconds_until_after_leap(clock::ScopedTestClock& clock, Happened happened, int steady_s, int leap_to_s,
                             int limit_s) {
    const int steady = seconds_until(clock, happened, steady_s);
    if (steady != -1) return steady;
    clock.advance(std::int64_t{leap_to_s - steady_s} * 1'000);
    if (wait_until(happened, milliseconds(30))) return leap_to_s;
    const int after = seconds_until(clock, happened, limit_s - leap_to_s);
    return after == -1 ? -1 : leap_to_s + after;
}

TEST_F(SyncSocketTest, ANoticeFollowedByCloseStillGetsItsPass) {
    clock::ScopedTestClock clock(clock::monotonic_ms());
    start();
    connected_and_synced();
    ASSERT_TRUE(peer->control("socket/notice", R"({"count":1})"));
    ASSERT_TRUE(peer->control("socket/close"));
    EXPECT_GT(seconds_until(clock, [&] { return passes() == 2; }, 5), 0);
    // The run brought a notice: the next connection follows after the first
    // back-off of 5 s (counted from the close, a second before the pass).
    const int again = seconds_until(clock, [&] { return opened() == 2; }, 20);
    EXPECT_GE(again, 4);
    EXPECT_LE(again, 7);
}

TEST_F(SyncSocketTest, AnIdleConnectionIsGivenUpAfterTwoMinutes) {
    clock::ScopedTestClock clock(clock::monotonic_ms());
    start();
    connected_and_synced();
    const std::size_t idle_before = LogCapture::instance().count("sync socket idle for 120s; reconnecting");
    const int idle = seconds_until_after_leap(
        clock, [&] { return LogCapture::instance().count("sync socket idle for 120s; reconnecting") > idle_before; },
        2, 119, 200);
    EXPECT_GE(idle, 120);
    EXPECT_LE(idle, 122);
    // A run without a notice leaves the back-off at its first 5 s.
    const int again = seconds_until(clock, [&] { return opened() == 2; }, 20);
    EXPECT_GE(again, 5);
    EXPECT_LE(again, 7);
}

TEST_F(SyncSocketTest, APingRestartsTheIdleLimit) {
    clock::ScopedTestClock clock(clock::monotonic_ms());
    start();
    connected_and_synced();
    const auto idled = [before = LogCapture::instance().count("sync socket idle for 120s; reconnecting")] {
        return LogCapture::instance().count("sync socket idle for 120s; reconnecting") > before;
    };
    ASSERT_EQ(seconds_until(clock, idled, 2), -1);
    clock.advance(98'000);  // 100 s into the connection
    ASSERT_TRUE(peer->control("socket/ping"));
    ASSERT_TRUE(wait_until([&] { return *sockets()["pongs"].if_int() == 1; }));
    ASSERT_EQ(seconds_until(clock, idled, 2), -1);
    // 132 s after the start, but only 30 s after the ping: still connected.
    clock.advance(30'000);
    EXPECT_FALSE(wait_until(idled, milliseconds(100)));
    // 120 s after the ping the connection is given up.
    const int idle = seconds_until_after_leap(clock, idled, 0, 90, 100);
    EXPECT_GE(idle, 86);
    EXPECT_LE(idle, 92);
}

TEST_F(SyncSocketTest, RefusedUpgradesBackOffTenThenTwentySeconds) {
    clock::ScopedTestClock clock(clock::monotonic_ms());
    peer->plan(R"({"GET /api/v2/sync/socket":[{"status":503,"json":{"code":"down","message":"later"}}]})");
    const auto attempts = [&] {
        std::size_t n = 0;
        for (const auto& line : peer->request_lines()) n += line.starts_with("GET /api/v2/sync/socket") ? 1 : 0;
        return n;
    };
    start();
    ASSERT_TRUE(wait_until([&] { return attempts() == 1; }));
    const int first = seconds_until(clock, [&] { return attempts() == 2; }, 40);
    EXPECT_GE(first, 10);
    EXPECT_LE(first, 12);
    const int second = seconds_until(clock, [&] { return attempts() == 3; }, 60);
    // A busy machine may see the second attempt a second late, which shortens the
    // gap seen after it; counted from the first attempt the gaps still add up.
    EXPECT_GE(second, 19);
    EXPECT_LE(second, 22);
    EXPECT_GE(first + second, 30);
}

TEST_F(SyncSocketTest, AProfileSwitchEndsTheRunAtItsNextNotice) {
    start();
    connected_and_synced();
    auto other = profiles::create_profile(*state, CreateProfileInput{"Other", std::nullopt, std::nullopt});
    ASSERT_TRUE(other) << other.error().to_string();
    ASSERT_TRUE(state::activate_profile(*state, other->id));
    ASSERT_TRUE(peer->control("socket/notice", R"({"count":1})"));
    // The run ends without a pass for either profile; the new one is not signed in.
    EXPECT_TRUE(wait_until([&] { return *sockets()["open"].if_int() == 0; }));
    EXPECT_EQ(passes(), 1U);
}

TEST_F(SyncSocketTest, OfflineModeOpensNothing) {
    offline::set_offline(true);
    start();
    EXPECT_FALSE(wait_until([&] { return !peer->request_lines().empty(); }, milliseconds(300)));
    app->runtime->shutdown();
    offline::set_offline(false);
}

TEST(SyncSocketTls, ConnectsOverWssTrustingTheTestAuthority) {
    TempDir dir;
    auto certs = make_test_certificates(dir.path() / "certs", {"localhost"});
    ASSERT_TRUE(certs);
    http::ScopedTestNetwork network({{}, false, certs->ca.string(), std::nullopt});
    std::filesystem::create_directories(dir.path() / "peer");
    CompanionServerOptions options;
    options.tls_cert = certs->cert;
    options.tls_key = certs->key;
    CompanionServer peer(dir.path() / "peer", options);
    ASSERT_EQ(peer.base().rfind("https://", 0), 0U) << peer.base();

    auto built = AppState::build(AppPaths::create(dir.path() / "data"));
    ASSERT_TRUE(built);
    std::shared_ptr<AppState> state = *built;
    ASSERT_TRUE(state::ensure_active_profile(*state));
    auto seal = std::make_shared<credential_store::ValueSeal>(
        credential_store::CredentialStore::open_owner_only(dir.path() / "keys"));
    sign_in(*state, *seal, CompanionSignIn{peer.base()});
    auto app = std::make_shared<framework::AppHandle>();
    app->events = framework::EventBus::create();
    app->state = std::make_shared<framework::ManagedState>();
    app->state->manage(state);
    app->state->manage(seal);
    app->runtime = std::make_shared<runtime::Runtime>(2, 2);
    // The socket ends with the runtime, before what it uses goes.
    struct RuntimeStop {
        std::shared_ptr<runtime::Runtime> runtime;
        ~RuntimeStop() { runtime->shutdown(); }
    } stop{app->runtime};
    // The stand-in's control routes speak plain HTTP only; the socket's own pass
    // shows instead: it runs once the upgrade succeeded, and the first one takes
    // the snapshot, which it announces.
    std::promise<std::string> announced;
    auto sub = app->events->listen("remote:synced", [&, once = std::make_shared<std::once_flag>()](
                                                        const framework::Event& e) {
        std::call_once(*once, [&] { announced.set_value(e.payload_json); });
    });
    auto cursor = announced.get_future();
    socket::run(*app);
    ASSERT_EQ(cursor.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(cursor.get(), "0");
}

}  // namespace
}  // namespace larkspin::test
