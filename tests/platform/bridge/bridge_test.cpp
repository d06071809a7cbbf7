#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <fstream>
#include <future>
#include <mutex>

#include <nlohmann/json.hpp>

#include "bridge_harness.hpp"
#include "http_client.hpp"
#include "platform/assets/url_text.hpp"
#include "platform/framework/command_call.hpp"

namespace larkspin::test {
namespace {

using json = nlohmann::json;

// Records what the bus carries, for waiting on an event with a bound.
class EventRecorder {
public:
    explicit EventRecorder(framework::EventBus& bus)
        : subscription_(bus.listen("", [this](const framework::Event& e) {
              std::lock_guard lock(mutex_);
              events_.push_back(e);
              cv_.notify_all();
          })) {}

    std::optional<framework::Event> wait_for(const std::string& name) {
        std::unique_lock lock(mutex_);
        std::optional<framework::Event> found;
        cv_.wait_for(lock, kTimeout, [&] {
            for (const auto& e : events_)
                if (e.name == name) return (found = e), true;
            return false;
        });
        return found;
    }

    bool seen(const std::string& name) {
        std::lock_guard lock(mutex_);
        for (const auto& e : events_)
            if (e.name == name) return true;
        return false;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<framework::Event> events_;
    framework::Subscription subscription_;
};

// The stand-in dispatcher: a few commands with known behaviour. Runs on the main
// loop thread like the real one.
class StubCommands {
public:
    framework::InvokeHandler handler() {
        return [this](framework::CommandCall&& call) { return invoke(std::move(call)); };
    }

    // Calls to "hold" park their reply handle here until the test answers or drops it.
    std::future<framework::ReplyHandle> next_held() {
        std::lock_guard lock(mutex_);
        return held_.emplace_back().get_future();
    }

    std::vector<std::string> names() {
        std::lock_guard lock(mutex_);
        return names_;
    }

private:
    bool invoke(framework::CommandCall&& call) {
        {
            std::lock_guard lock(mutex_);
            names_.push_back(call.name);
        }
        const auto& name = call.name;
        if (name == "echo") {
            call.reply.succeed(std::get<std::string>(call.payload));
        } else if (name == "raw_len") {
            const auto* raw = std::get_if<framework::RawBody>(&call.payload);
            call.reply.succeed(raw ? std::to_string(raw->bytes.size()) : "\"not raw\"");
        } else if (name == "fail") {
            call.reply.fail("\"it failed\"");
        } else if (name == "fail_coded") {
            call.reply.fail(R"({"code":"E_BUSY","message":"busy"})");
        } else if (name == "nothing") {
            call.reply.succeed("");
        } else if (name == "drop") {
            auto dropped = std::move(call);  // released unanswered while invoke runs
        } else if (name == "hold") {
            std::lock_guard lock(mutex_);
            for (auto& p : held_) {
                if (!p.second) {
                    p.second = true;
                    p.first.set_value(std::move(call.reply));
                    return true;
                }
            }
            ADD_FAILURE() << "nobody waits for a held call";
        } else {
            return false;
        }
        return true;
    }

    std::mutex mutex_;
    std::vector<std::string> names_;
    struct Slot : std::pair<std::promise<framework::ReplyHandle>, bool> {
        std::future<framework::ReplyHandle> get_future() { return first.get_future(); }
    };
    std::deque<Slot> held_;
};

class BridgeTest : public ::testing::Test {
protected:
    BridgeTest() : harness_(stub_.handler()) {}

    Headers auth(Headers extra = {}) {
        extra.emplace_back("X-Larkspin-Token", harness_.token());
        return extra;
    }

    HttpResult call(const std::string& target, const std::string& body, Headers headers = {},
                    const std::string& type = "application/json") {
        if (!type.empty()) headers.emplace_back("Content-Type", type);
        return fetch(port(), http::verb::post, target, auth(headers), body);
    }

    std::uint16_t port() const { return harness_.port(); }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port()); }

    StubCommands stub_;
    BridgeHarness harness_;
};

TEST_F(BridgeTest, TokenGuardsEveryRequest) {
    const auto token = harness_.token();
    EXPECT_EQ(token.size(), 64u);

    struct Case {
        http::verb verb;
        std::string target;
        Headers headers;
        unsigned status;
    };
    const std::vector<Case> cases{
        {http::verb::get, "/index.html", {}, 401},
        {http::verb::get, "/", {}, 401},
        {http::verb::post, "/ipc/echo", {{"Content-Type", "application/json"}}, 401},
        {http::verb::post, "/ipc/echo", {{"X-Larkspin-Token", std::string(64, '0')}}, 401},
        {http::verb::get, "/index.html", {{"Cookie", "larkspin_token_" + std::to_string(port()) + "=nope"}}, 401},
        {http::verb::get, "/index.html", {{"Cookie", "larkspin_token_1=" + token}}, 401},  // another port's cookie
        {http::verb::get, "/?token=" + std::string(64, 'a'), {}, 401},
        {http::verb::get, "/index.html", {{"X-Larkspin-Token", token}}, 200},
        {http::verb::get, "/index.html", {{"Cookie", "a=b; larkspin_token_" + std::to_string(port()) + "=" + token}}, 200},
        {http::verb::get, "/index.html", {{"X-Larkspin-Token", token}, {"Host", "evil.example:" + std::to_string(port())}}, 403},
        {http::verb::post, "/ipc/echo",
         {{"X-Larkspin-Token", token}, {"Origin", "http://evil.example"}, {"Content-Type", "application/json"}}, 403},
        {http::verb::post, "/ipc/echo",
         {{"X-Larkspin-Token", token}, {"Origin", origin()}, {"Content-Type", "application/json"}}, 200},
    };
    for (const auto& c : cases) {
        const auto r = fetch(port(), c.verb, c.target, c.headers, c.verb == http::verb::post ? "{}" : "");
        ASSERT_FALSE(r.error) << c.target << ": " << r.error.message();
        EXPECT_EQ(r.status, c.status) << c.target;
        if (c.status != 200) {
            EXPECT_EQ(r.header("content-type"), "application/json");
            EXPECT_TRUE(json::parse(r.body).is_string()) << r.body;
        }
    }
}

TEST_F(BridgeTest, BootstrapTradesTheTokenForACookie) {
    const auto r = fetch(port(), http::verb::get, "/?token=" + harness_.token());
    ASSERT_EQ(r.status, 303u);
    EXPECT_EQ(r.header("location"), "/index.html");
    const auto cookie = r.header("set-cookie");
    const auto pair = "larkspin_token_" + std::to_string(port()) + "=" + harness_.token();
    EXPECT_TRUE(cookie.starts_with(pair + ";")) << cookie;
    for (const char* attr : {"HttpOnly", "SameSite=Strict", "Path=/"})
        EXPECT_NE(cookie.find(attr), std::string::npos) << cookie;

    const std::pair<std::string, std::string> redirects[] = {
        {"%2Fsplash.html", "/splash.html"},
        {"%2Findex.html%3Fsafe-mode%3D1", "/index.html?safe-mode=1"},
        {"%2F%2Fevil.example%2F", "/index.html"},
        {"https%3A%2F%2Fevil.example", "/index.html"},
        {"%2Fa%0D%0ASet-Cookie%3A%20x", "/index.html"},
    };
    for (const auto& [next, location] : redirects) {
        const auto n = fetch(port(), http::verb::get, "/?token=" + harness_.token() + "&next=" + next);
        EXPECT_EQ(n.header("location"), location) << next;
    }

    // The cookie opens the pages, served under the amended policy.
    const auto page = fetch(port(), http::verb::get, "/index.html", {{"Cookie", pair}});
    ASSERT_EQ(page.status, 200u);
    EXPECT_EQ(page.header("content-type"), "text/html");
    EXPECT_EQ(page.header("cache-control"), "no-store");
    const auto csp = page.header("content-security-policy");
    EXPECT_NE(csp.find("connect-src ipc: " + origin() + "/ipc/ ws://127.0.0.1:" + std::to_string(port()) + "/events"),
              std::string::npos)
        << csp;
    EXPECT_NE(page.body.find("/assets/main.js"), std::string::npos);
}

TEST_F(BridgeTest, CallOutcomes) {
    struct Case {
        std::string target;
        std::string type;
        std::string body;
        unsigned status;
        std::string answer;  // JSON, compared as values
        bool error_header;
    };
    const std::vector<Case> cases{
        {"/ipc/echo", "application/json", R"({"a":[1,2]})", 200, R"({"a":[1,2]})", false},
        {"/ipc/echo", "application/json; charset=utf-8", "[1]", 200, "[1]", false},
        {"/ipc/echo", "application/json", "", 200, "{}", false},  // an empty body counts as {}
        {"/ipc/echo", "", "", 200, "{}", false},
        {"/ipc/nothing", "application/json", "{}", 200, "null", false},
        {"/ipc/raw_len", "application/octet-stream", std::string("\0\1\2\3", 4), 200, "4", false},
        {"/ipc/fail", "application/json", "{}", 400, R"("it failed")", true},
        {"/ipc/fail_coded", "application/json", "{}", 400, R"({"code":"E_BUSY","message":"busy"})", true},
        {"/ipc/list_everything", "application/json", "{}", 404, R"("Command list_everything not found")", false},
        {"/ipc/App%20Ready", "application/json", "{}", 404, R"("Command App Ready not found")", false},
        {"/ipc/echo%20", "application/json", "{}", 404, R"("Command echo  not found")", false},
        {"/ipc/", "application/json", "{}", 404, R"("Command  not found")", false},
        {"/ipc/drop", "application/json", "{}", 500, R"("command drop was dropped without an answer")", false},
    };
    for (const auto& c : cases) {
        const auto r = call(c.target, c.body, {}, c.type);
        ASSERT_FALSE(r.error) << c.target << ": " << r.error.message();
        EXPECT_EQ(r.status, c.status) << c.target;
        EXPECT_EQ(r.header("content-type"), "application/json") << c.target;
        EXPECT_EQ(json::parse(r.body), json::parse(c.answer)) << c.target << " answered " << r.body;
        EXPECT_EQ(r.header("x-larkspin-error"), c.error_header ? "1" : "") << c.target;
    }
}

TEST_F(BridgeTest, RefusedRequestsGetClearErrors) {
    struct Case {
        http::verb verb;
        std::string target;
        std::string type;
        std::string body;
        unsigned status;
        std::string mentions;
    };
    const std::vector<Case> cases{
        {http::verb::post, "/ipc/echo", "text/plain", "{}", 415, "unsupported content type"},
        {http::verb::post, "/ipc/echo", "", "{}", 415, "unsupported content type"},
        {http::verb::post, "/ipc/%zz", "application/json", "{}", 400, "percent-encoding"},
        {http::verb::post, "/ipc/echo", "application/json", "{not json", 400, "not valid JSON"},
        {http::verb::get, "/ipc/echo", "", "", 405, "POST"},
        {http::verb::put, "/index.html", "", "x", 405, "GET"},
        {http::verb::delete_, "/splash.js", "", "", 405, "GET"},
        {http::verb::get, "/events", "", "", 426, "WebSocket"},
    };
    for (const auto& c : cases) {
        Headers headers;
        if (!c.type.empty()) headers.emplace_back("Content-Type", c.type);
        const auto r = fetch(port(), c.verb, c.target, auth(headers), c.body);
        ASSERT_FALSE(r.error) << c.target << ": " << r.error.message();
        EXPECT_EQ(r.status, c.status) << c.target;
        EXPECT_NE(json::parse(r.body).get<std::string>().find(c.mentions), std::string::npos) << r.body;
    }
    EXPECT_EQ(fetch(port(), http::verb::get, "/ipc/echo", auth()).header("allow"), "POST");
    EXPECT_TRUE(stub_.names().empty()) << "refused requests never reach the dispatcher";
}

TEST_F(BridgeTest, BadInputNeverStopsTheServer) {
    auto raw = [&](const std::string& bytes) {
        TestClient client(port());
        EXPECT_FALSE(client.connect());
        EXPECT_FALSE(client.write_raw(bytes));
        return client.receive();
    };
    EXPECT_EQ(raw("GARBAGE\r\n\r\n").status, 400u);
    EXPECT_EQ(raw("GET /index.html HTTP/1.1\r\nHost: x\r\nBad Header\r\n\r\n").status, 400u);
    EXPECT_EQ(raw("GET /index.html HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n").status,
              431u);
    // A declared body beyond the limit is refused from its header alone.
    const auto big = raw("POST /ipc/echo HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) +
                         "\r\nContent-Type: application/json\r\nContent-Length: 17000000\r\n\r\n");
    EXPECT_EQ(big.status, 413u);

    // A body beyond the limit that is actually sent: refused, and the client still
    // reads the answer instead of a reset connection.
    {
        TestClient client(port());
        ASSERT_FALSE(client.connect());
        auto req = make_request(http::verb::post, port(), "/ipc/echo",
                                auth({{"Content-Type", "application/octet-stream"}}), std::string(17 << 20, 'x'));
        const auto r = client.send(req);
        EXPECT_EQ(r.status, 413u) << r.error.message();
    }
    {
        // Chunked, so the size shows only while the body is read.
        TestClient client(port());
        ASSERT_FALSE(client.connect());
        auto req = make_request(http::verb::post, port(), "/ipc/echo",
                                auth({{"Content-Type", "application/octet-stream"}}));
        req.body() = std::string(17 << 20, 'y');
        req.erase(http::field::content_length);
        req.chunked(true);
        const auto r = client.send(req);
        EXPECT_EQ(r.status, 413u) << r.error.message();
    }
    // Abrupt disconnects in the middle of a request and while a call is pending.
    {
        TestClient client(port());
        ASSERT_FALSE(client.connect());
        client.write_raw("POST /ipc/echo HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) +
                         "\r\nContent-Length: 100\r\n\r\n{\"a\"");
    }
    {
        auto held = stub_.next_held();
        TestClient client(port());
        ASSERT_FALSE(client.connect());
        auto req = make_request(http::verb::post, port(), "/ipc/hold", auth({{"Content-Type", "application/json"}}), "{}");
        ASSERT_FALSE(run_bounded(client.io(), [&](auto h) { http::async_write(client.stream(), req, h); }));
        ASSERT_EQ(held.wait_for(kTimeout), std::future_status::ready);
        client.stream().close();
        held.get().succeed("1");  // answering a call whose caller left is harmless
    }
    const auto after = call("/ipc/echo", R"({"still":"alive"})");
    EXPECT_EQ(after.status, 200u);
    EXPECT_EQ(json::parse(after.body), json::parse(R"({"still":"alive"})"));
}

TEST_F(BridgeTest, KeepAliveCarriesSeveralRequests) {
    TestClient client(port());
    ASSERT_FALSE(client.connect());
    for (int i = 0; i < 3; ++i) {
        auto req = make_request(http::verb::post, port(), "/ipc/echo", auth({{"Content-Type", "application/json"}}),
                                std::to_string(i));
        const auto r = client.send(req);
        ASSERT_EQ(r.status, 200u) << r.error.message();
        EXPECT_EQ(r.body, std::to_string(i));
    }
    auto page = make_request(http::verb::get, port(), "/splash.html", auth());
    EXPECT_EQ(client.send(page).status, 200u);
}

TEST_F(BridgeTest, ReplyDroppedAfterInvokeAnswers500) {
    auto held = stub_.next_held();
    auto pending = std::async(std::launch::async, [&] { return call("/ipc/hold", "{}"); });
    ASSERT_EQ(held.wait_for(kTimeout), std::future_status::ready);
    {
        auto handle = held.get();  // dropped unanswered on this thread
    }
    ASSERT_EQ(pending.wait_for(kTimeout), std::future_status::ready);
    const auto r = pending.get();
    EXPECT_EQ(r.status, 500u);
    EXPECT_EQ(json::parse(r.body), "command hold was dropped without an answer");
}

TEST_F(BridgeTest, ConcurrentCallsAreAnsweredInCompletionOrder) {
    auto first_held = stub_.next_held();
    auto second_held = stub_.next_held();
    std::mutex order_mutex;
    std::vector<std::string> order;
    auto run = [&](std::string tag) {
        auto r = call("/ipc/hold", "{}");
        std::lock_guard lock(order_mutex);
        order.push_back(tag + ":" + r.body);
        return r;
    };
    auto a = std::async(std::launch::async, run, "a");
    ASSERT_EQ(first_held.wait_for(kTimeout), std::future_status::ready);
    auto b = std::async(std::launch::async, run, "b");
    ASSERT_EQ(second_held.wait_for(kTimeout), std::future_status::ready);

    // The main loop is free while both wait: a third call goes through at once.
    EXPECT_EQ(call("/ipc/echo", "7").body, "7");

    auto first = first_held.get();
    auto second = second_held.get();
    second.succeed("\"second\"");
    ASSERT_EQ(b.wait_for(kTimeout), std::future_status::ready);
    EXPECT_EQ(a.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    first.succeed("\"first\"");
    ASSERT_EQ(a.wait_for(kTimeout), std::future_status::ready);
    EXPECT_EQ(order, (std::vector<std::string>{"b:\"second\"", "a:\"first\""}));
}

TEST_F(BridgeTest, BuiltinCommandsAreCheckedAndNeverReachTheDispatcher) {
    EventRecorder recorder(*harness_.app().events);
    for (const auto& w : harness_.app().context->config.windows) harness_.app().windows->create(w);

    struct Case {
        std::string name;
        std::string args;
        std::string window;  // empty: no header, i.e. "main"
        unsigned status;
        std::string answer;
    };
    const std::vector<Case> cases{
        {"plugin:event|emit", R"({"event":"ui:hello","payload":{"x":1}})", "", 200, "null"},
        {"plugin:event|emit", R"({"event":"ui:hello"})", "splashscreen", 400,
         R"("plugin:event|emit not allowed on window \"splashscreen\"")"},
        {"plugin:event|emit", R"({"event":"bad name!"})", "mini", 400, ""},
        {"plugin:window|set_title", R"({"title":"x"})", "main", 400,
         R"("plugin:window|set_title not allowed on window \"main\"")"},
        {"plugin:updater|check", "{}", "lyrics", 400, R"("plugin:updater|check not allowed on window \"lyrics\"")"},
        {"plugin:webview|toggle_devtools", "{}", "", 404, R"("Command plugin:webview|toggle_devtools not found")"},
        {"plugin:opener|open_url", R"({"url":"file:///etc/passwd"})", "", 400,
         R"("Not allowed to open url file:///etc/passwd")"},
        {"plugin:app|version", "{}", "lyrics", 200, R"("2.4.0")"},
        {"plugin:window|is_visible", R"({"label":"splashscreen"})", "", 200, "true"},
        {"plugin:window|is_visible", "{}", "main", 200, "false"},
        {"plugin:window|show", "{}", "main", 200, "null"},
        {"plugin:window|is_visible", "{}", "main", 200, "true"},
    };
    for (const auto& c : cases) {
        Headers headers;
        if (!c.window.empty()) headers.emplace_back("X-Larkspin-Window", c.window);
        const auto r = call("/ipc/" + assets::percent_encode(c.name), c.args, headers);
        EXPECT_EQ(r.status, c.status) << c.name << " from " << c.window << ": " << r.body;
        if (!c.answer.empty()) {
            EXPECT_EQ(json::parse(r.body), json::parse(c.answer)) << c.name;
        }
        EXPECT_EQ(r.header("x-larkspin-error"), c.status == 400 ? "1" : "") << c.name;
    }
    const auto hello = recorder.wait_for("ui:hello");
    ASSERT_TRUE(hello);
    EXPECT_EQ(json::parse(hello->payload_json), json::parse(R"({"x":1})"));
    EXPECT_TRUE(stub_.names().empty());
}

TEST_F(BridgeTest, EventsTravelBothWaysOverTheWebSocket) {
    EventRecorder recorder(*harness_.app().events);
    EventsClient client(port());
    ASSERT_FALSE(client.open(auth({{"Origin", origin()}})));
    // The session is registered once the handshake is done; an event emitted
    // from here on reaches it.
    harness_.app().emit("tasks:changed", R"([{"id":1,"kind":"scan"}])");
    harness_.app().emit("player:tick", "");
    auto first = client.read();
    ASSERT_TRUE(first);
    EXPECT_EQ(json::parse(*first), json::parse(R"({"event":"tasks:changed","payload":[{"id":1,"kind":"scan"}]})"));
    auto second = client.read();
    ASSERT_TRUE(second);
    EXPECT_EQ(json::parse(*second), json::parse(R"({"event":"player:tick","payload":null})"));

    ASSERT_FALSE(client.write(R"({"event":"app://ready","payload":{"window":"main"}})"));
    const auto ready = recorder.wait_for("app://ready");
    ASSERT_TRUE(ready);
    EXPECT_EQ(json::parse(ready->payload_json), json::parse(R"({"window":"main"})"));
    // What the page emits goes to every listener, the page included.
    auto echoed = client.read();
    ASSERT_TRUE(echoed);
    EXPECT_EQ(json::parse(*echoed)["event"], "app://ready");
}

TEST_F(BridgeTest, EventsHandshakeIsGuarded) {
    const std::pair<Headers, unsigned> cases[] = {
        {{}, 401u},
        {{{"Origin", origin()}}, 401u},
        {auth({{"Origin", "http://evil.example"}}), 403u},
        {{{"Cookie", "larkspin_token_" + std::to_string(port()) + "=" + harness_.token()}}, 101u},
    };
    for (const auto& [headers, status] : cases) {
        EventsClient client(port());
        const auto ec = client.open(headers);
        EXPECT_EQ(!ec, status == 101u) << ec.message();
        EXPECT_EQ(client.handshake_status(), status);
    }
}

TEST_F(BridgeTest, SlowEventsClientIsDroppedWithoutBlockingEmitters) {
    EventsClient slow(port());
    ASSERT_FALSE(slow.open(auth()));
    // Emit far more than the kernel buffers and the session's queue hold, without
    // reading: every emit returns, and the session is dropped.
    const std::string payload = json(std::string(16 * 1024, 'p')).dump();
    for (int i = 0; i < 2000; ++i) harness_.app().emit("flood", payload);
    std::size_t received = 0;
    while (slow.read()) ++received;
    EXPECT_LT(received, 2000u) << "the slow client should have been dropped";

    // Other clients are unaffected.
    EventsClient fresh(port());
    ASSERT_FALSE(fresh.open(auth()));
    harness_.app().emit("after", "1");
    const auto message = fresh.read();
    ASSERT_TRUE(message);
    EXPECT_EQ(json::parse(*message)["event"], "after");
}

TEST_F(BridgeTest, AssetProtocolServesOnlyTheScope) {
    const auto root = harness_.dir() / "share/app.larkspin/larkspin";
    std::filesystem::create_directories(root / "profiles/1");
    std::ofstream(root / "profiles/1/cover.png") << "\x89PNG\r\n\x1a\nimage";
    std::ofstream(root / "profiles/1/data.db") << "secret";
    const auto image = fetch(port(), http::verb::get,
                             "/asset/" + assets::percent_encode((root / "profiles/1/cover.png").string()), auth());
    ASSERT_EQ(image.status, 200u);
    EXPECT_EQ(image.header("content-type"), "image/png");
    EXPECT_EQ(image.header("content-security-policy"), "default-src 'none'; sandbox");
    EXPECT_EQ(image.body, "\x89PNG\r\n\x1a\nimage");
    const auto db = fetch(port(), http::verb::get,
                          "/asset/" + assets::percent_encode((root / "profiles/1/data.db").string()), auth());
    EXPECT_EQ(db.status, 403u);
    EXPECT_EQ(db.body.find("secret"), std::string::npos);
    EXPECT_EQ(fetch(port(), http::verb::get,
                    "/asset/" + assets::percent_encode((root / "profiles/1/none.png").string()), auth())
                  .status,
              404u);
}

TEST_F(BridgeTest, InfoFileIsPrivateAndTheCallClientUsesIt) {
    const auto file = harness_.info_file();
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(file.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const auto info = bridge::read_info_file(file);
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->port, port());
    EXPECT_EQ(info->token, harness_.token());
    EXPECT_EQ(info->url, origin());
    EXPECT_EQ(info->pid, static_cast<long>(getpid()));

    struct Case {
        const char* command;
        std::optional<std::string_view> args;
        int status;
        std::string out;
    };
    const Case cases[] = {
        {"echo", R"({"k":"v"})", 0, "{\"k\":\"v\"}\n"},
        {"echo", std::nullopt, 0, "{}\n"},
        {"fail", "{}", 1, "\"it failed\"\n"},
        {"nope", "{}", 1, "\"Command nope not found\"\n"},
        {"echo", "{broken", 2, ""},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        const int status = bridge::run_call_client(c.command, c.args, file);
        const auto out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, c.status) << c.command;
        EXPECT_EQ(out, c.out) << c.command;
    }
}

TEST_F(BridgeTest, StopClosesEverythingAndIsIdempotent) {
    auto held = stub_.next_held();
    auto pending = std::async(std::launch::async, [&] { return call("/ipc/hold", "{}"); });
    ASSERT_EQ(held.wait_for(kTimeout), std::future_status::ready);
    EventsClient events(port());
    ASSERT_FALSE(events.open(auth()));

    const auto port_before = port();
    harness_.server().stop();
    harness_.server().stop();
    EXPECT_FALSE(std::filesystem::exists(harness_.info_file()));

    ASSERT_EQ(pending.wait_for(kTimeout), std::future_status::ready);
    EXPECT_TRUE(pending.get().error) << "the pending call's connection is closed";
    EXPECT_FALSE(events.read());
    EXPECT_TRUE(TestClient(port_before).connect());
    EXPECT_EQ(bridge::run_call_client("echo", "{}", harness_.info_file()), 2);
    held.get().succeed("null");
}

TEST(CallClientTest, UnreachableProgramExitsWith2) {
    TempDir dir;
    const auto file = dir.path() / "run" / "bridge.json";
    EXPECT_EQ(bridge::run_call_client("echo", "{}", file), 2);  // no file

    // A file left by an ended process.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    ASSERT_TRUE(bridge::write_info_file(file, {"http://127.0.0.1:9", 9, std::string(64, 'a'), child}));
    EXPECT_EQ(bridge::run_call_client("echo", "{}", file), 2);

    // A live process but nothing listening.
    asio::io_context io;
    tcp::acceptor probe(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const auto closed_port = probe.local_endpoint().port();
    probe.close();
    ASSERT_TRUE(bridge::write_info_file(file, {"", closed_port, std::string(64, 'a'), static_cast<long>(getpid())}));
    EXPECT_EQ(bridge::run_call_client("echo", "{}", file), 2);

    // A file that others could read is not trusted.
    chmod(file.c_str(), 0644);
    EXPECT_FALSE(bridge::read_info_file(file));
}

TEST(BridgeStartTest, RefusesNonLoopbackAndIncompleteApps) {
    TempDir dir;
    auto app = std::make_shared<framework::AppHandle>();
    auto invoke = [](framework::CommandCall&&) { return false; };
    EXPECT_FALSE(bridge::BridgeServer::start(app, invoke, {}));
    app->events = framework::EventBus::create();
    app->main_loop = std::make_shared<framework::MainLoop>();
    app->runtime = std::make_shared<runtime::Runtime>(1, 1);
    for (const char* host : {"0.0.0.0", "192.0.2.1", "not-an-address"}) {
        const auto r = bridge::BridgeServer::start(app, invoke, {host, 0, {}});
        EXPECT_FALSE(r) << host;
    }
    // A port already taken is reported, not thrown.
    auto first = bridge::BridgeServer::start(app, invoke, {"127.0.0.1", 0, {}});
    ASSERT_TRUE(first) << first.error();
    const auto taken = bridge::BridgeServer::start(app, invoke, {"127.0.0.1", (*first)->port(), {}});
    ASSERT_FALSE(taken);
    EXPECT_NE(taken.error().find("cannot listen"), std::string::npos);
    (*first)->stop();
    app->runtime->shutdown();
}

TEST(DefaultInfoFileTest, FollowsTheXdgFolders) {
    struct Case {
        const char* runtime_dir;
        const char* state_home;
        const char* expected;
    };
    const Case cases[] = {
        {"/run/user/1000", "/s", "/run/user/1000/larkspin/bridge.json"},
        {nullptr, "/s", "/s/app.larkspin/bridge.json"},
        {"relative", nullptr, "/home/u/.local/state/app.larkspin/bridge.json"},
    };
    auto keep = [](const char* name) {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const auto saved_runtime = keep("XDG_RUNTIME_DIR"), saved_state = keep("XDG_STATE_HOME"), saved_home = keep("HOME");
    auto set = [](const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); };
    setenv("HOME", "/home/u", 1);
    for (const auto& c : cases) {
        set("XDG_RUNTIME_DIR", c.runtime_dir);
        set("XDG_STATE_HOME", c.state_home);
        EXPECT_EQ(bridge::default_info_file(), c.expected);
    }
    set("XDG_RUNTIME_DIR", saved_runtime ? saved_runtime->c_str() : nullptr);
    set("XDG_STATE_HOME", saved_state ? saved_state->c_str() : nullptr);
    set("HOME", saved_home ? saved_home->c_str() : nullptr);
}

}  // namespace
}  // namespace larkspin::test
