/*
 * Exercises a running bridge over real connections, from the token check through command calls,
 * pages and the event channel to files of the asset scope. Most tests walk a table of requests and
 * compare status, headers and body. Tests about timing park calls with the "hold" command and wait
 * for the reply handle with a bound before going on, so they depend on the order of events and not
 * on sleeps. Commands with built-in handling are checked against the event bus and the window list
 * as well as the answer.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support/json_value.hpp"

#include "bridge_fixture.hpp"
#include "events_client.hpp"
#include "core/text/percent.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::test {
namespace {

TEST_F(BridgeTest, TokenGuardsEveryRequest) {
    const auto token = harness_.token();
    EXPECT_EQ(token.size(), 64u);

    struct Case {
        http::verb verb;
        std::string target;
        Headers headers;
        unsigned status;
    };
    // A missing or wrong token gives 401, while a valid token with a foreign Host or Origin gives
    // 403. The cookie's name contains the port because browsers share cookies between the ports of
    // one host, so two running programs would otherwise overwrite each other's.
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
            // Refusals also answer with JSON, a plain string, so a caller can parse success and
            // failure the same way.
            EXPECT_TRUE(test::parse_json(r.body).is_string()) << r.body;
        }
    }
}

// A desktop window's page lives on the program's own scheme: the bridge lets
// that one origin in, through the browser engine's preflight and with the token,
// and still refuses every other origin and every call without the token.
TEST_F(BridgeTest, DesktopWindowOriginIsLetInWithTheTokenOnly) {
    const auto token = harness_.token();
    const std::string view = "larkspin://app";

    // Browsers send a preflight without the custom headers it asks about, so it carries no token
    // and has to be answered before the token check.
    const auto preflight = fetch(port(), http::verb::options, "/ipc/echo",
                                 {{"Origin", view}, {"Access-Control-Request-Method", "POST"},
                                  {"Access-Control-Request-Headers", "content-type,x-larkspin-token,x-larkspin-window"}});
    ASSERT_FALSE(preflight.error) << preflight.error.message();
    EXPECT_EQ(preflight.status, 204u);
    EXPECT_EQ(preflight.header("access-control-allow-origin"), view);
    // The browser sends the real call only if the token header is among the allowed ones.
    EXPECT_NE(preflight.header("access-control-allow-headers").find("X-Larkspin-Token"), std::string::npos);

    struct Case {
        http::verb verb;
        std::string target;
        Headers headers;
        unsigned status;
    };
    // The preflight exception covers the view's origin on /ipc/ alone; another origin or a page
    // path gets 401. A token in the address does not open a call either: it has to come in the
    // header. With the right token, an origin of the same scheme but another host is still refused
    // with 403.
    const std::vector<Case> cases{
        {http::verb::options, "/ipc/echo", {{"Origin", "http://evil.example"}}, 401},
        {http::verb::options, "/index.html", {{"Origin", view}}, 401},
        {http::verb::post, "/ipc/echo", {{"Origin", view}, {"Content-Type", "application/json"}}, 401},
        {http::verb::post, "/ipc/echo?token=" + token, {{"Origin", view}, {"Content-Type", "application/json"}}, 401},
        {http::verb::post, "/ipc/echo",
         {{"X-Larkspin-Token", token}, {"Origin", "larkspin://elsewhere"}, {"Content-Type", "application/json"}}, 403},
        {http::verb::post, "/ipc/echo", {{"X-Larkspin-Token", token}, {"Origin", view}, {"Content-Type", "application/json"}},
         200},
    };
    for (const auto& c : cases) {
        const auto r = fetch(port(), c.verb, c.target, c.headers, c.verb == http::verb::post ? "{}" : "");
        ASSERT_FALSE(r.error) << c.target << ": " << r.error.message();
        EXPECT_EQ(r.status, c.status) << c.target;
        if (c.status == 200) {
            EXPECT_EQ(r.header("access-control-allow-origin"), view);
            // A script from another origin can read a custom response header only when it is
            // exposed, and this one marks a command's failure.
            EXPECT_EQ(r.header("access-control-expose-headers"), "X-Larkspin-Error");
        }
    }

    // The event channel takes the token from its address from that origin alone.
    const std::string with_token = "/events?window=main&token=" + token;
    EventsClient from_view(port());
    // 101 means the connection was switched to WebSocket. Scripts cannot add headers to a
    // WebSocket handshake, which is why the token stands in the address here.
    EXPECT_EQ(from_view.open({{"Origin", view}}, with_token), 101u);
    EventsClient from_browser(port());
    // The same address and token as before; only the Origin differs, and that alone turns 101 into
    // 401.
    EXPECT_EQ(from_browser.open({{"Origin", origin()}}, with_token), 401u);
    EventsClient wrong_token(port());
    EXPECT_EQ(wrong_token.open({{"Origin", view}}, "/events?token=" + std::string(64, 'a')), 401u);
}

TEST_F(BridgeTest, BootstrapTradesTheTokenForACookie) {
    const auto r = fetch(port(), http::verb::get, "/?token=" + harness_.token());
    // The redirect itself is examined, not the page it leads to, since the cookie is set on this
    // response.
    ASSERT_EQ(r.status, 303u);
    EXPECT_EQ(r.header("location"), "/index.html");
    const auto cookie = r.header("set-cookie");
    // Serves twice: as the expected start of Set-Cookie and, further down, as the Cookie header
    // that opens the page.
    const auto pair = "larkspin_token_" + std::to_string(port()) + "=" + harness_.token();
    // The semicolon makes sure the value ends right after the token.
    EXPECT_TRUE(cookie.starts_with(pair + ";")) << cookie;
    for (const char* attr : {"HttpOnly", "SameSite=Strict", "Path=/"})
        EXPECT_NE(cookie.find(attr), std::string::npos) << cookie;

    // The target is kept when it is a path on this server, query included. "//evil.example/"
    // starts with a slash, but a browser reads it as another host; a full address leaves the
    // server as well, and the line break would start a header of its own. These three fall back to
    // /index.html.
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
    // The page is tied to one run's token and policy, so the browser must not keep a copy.
    EXPECT_EQ(page.header("cache-control"), "no-store");
    const auto csp = page.header("content-security-policy");
    // The endpoints must name the port this server really listens on, or the page could not reach
    // its own bridge.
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
    // The command name is the decoded rest of the path, taken exactly: "echo%20" keeps its space,
    // hence the two spaces in the message, and "/ipc/" gives an empty name. An empty answer from
    // the command becomes null, and an empty body is accepted even without a content type.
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
        // Both sides are parsed first, so spacing does not matter in the comparison.
        EXPECT_EQ(test::parse_json(r.body), test::parse_json(c.answer)) << c.target << " answered " << r.body;
        // The header marks an error returned by the command itself. An unknown or dropped command
        // is told by its status, 404 or 500, and has no such header.
        EXPECT_EQ(r.header("x-larkspin-error"), c.error_header ? "1" : "") << c.target;
    }
}

TEST_F(BridgeTest, CommandsLearnTheCallingWindow) {
    // With no window header the call counts as coming from "main".
    EXPECT_EQ(call("/ipc/whoami", "{}").body, R"("main")");
    EXPECT_EQ(call("/ipc/whoami", "{}", {{"X-Larkspin-Window", "mini"}}).body, R"("mini")");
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
    // These requests carry a valid token, so what refuses them lies behind the token check. A body
    // without a content type is refused, although an empty body without one is accepted as {}.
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
        // An empty type stands for a request that sends no Content-Type header.
        if (!c.type.empty()) headers.emplace_back("Content-Type", c.type);
        const auto r = fetch(port(), c.verb, c.target, auth(headers), c.body);
        ASSERT_FALSE(r.error) << c.target << ": " << r.error.message();
        EXPECT_EQ(r.status, c.status) << c.target;
        // The body must parse as a JSON string; just a fragment of the message is compared, which
        // leaves its wording free.
        EXPECT_NE(test::as<std::string>(test::parse_json(r.body)).find(c.mentions), std::string::npos) << r.body;
    }
    // A 405 answer has to name the methods that are allowed, so the caller can tell what to use
    // instead.
    EXPECT_EQ(fetch(port(), http::verb::get, "/ipc/echo", auth()).header("allow"), "POST");
    EXPECT_TRUE(stub_.names().empty()) << "refused requests never reach the dispatcher";
}

TEST_F(BridgeTest, BadInputNeverStopsTheServer) {
    // Sends the bytes unchanged, which allows requests that a well-formed HTTP message could not
    // express. connect and write_raw return an error code, so false means success.
    auto raw = [&](const std::string& bytes) {
        TestClient client(port());
        EXPECT_FALSE(client.connect());
        EXPECT_FALSE(client.write_raw(bytes));
        return client.receive();
    };
    // These three fail while the header is being read, so they are answered without a token: a
    // broken request line, a header line with no colon, and a header of 20000 characters.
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
        // 17 << 20 is 17825792 bytes, all of which the client tries to send before it reads the
        // answer.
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
        // A chunked message must not declare a length; with one left in, the size would be known
        // from the header again.
        req.erase(http::field::content_length);
        req.chunked(true);
        const auto r = client.send(req);
        EXPECT_EQ(r.status, 413u) << r.error.message();
    }
    // Abrupt disconnects in the middle of a request and while a call is pending.
    {
        TestClient client(port());
        ASSERT_FALSE(client.connect());
        // The block ends after 4 of the 100 announced body bytes, leaving the server in the middle
        // of a read.
        client.write_raw("POST /ipc/echo HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) +
                         "\r\nContent-Length: 100\r\n\r\n{\"a\"");
    }
    {
        // The slot is reserved before the request goes out, because a held call without one fails
        // the test.
        auto held = stub_.next_held();
        TestClient client(port());
        ASSERT_FALSE(client.connect());
        ASSERT_FALSE(client.write_raw("POST /ipc/hold HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) +
                                      "\r\nX-Larkspin-Token: " + harness_.token() +
                                      "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}"));
        // Waits until the call has reached the command, so that the connection is closed while the
        // answer is still owed. Without this bound, held.get() below could block for ever.
        ASSERT_EQ(held.wait_for(kTimeout), std::future_status::ready);
        client.close();
        held.get().succeed("1");  // answering a call whose caller left is harmless
    }
    // A normal call after all of this shows that the server still accepts connections and runs
    // commands.
    const auto after = call("/ipc/echo", R"({"still":"alive"})");
    EXPECT_EQ(after.status, 200u);
    EXPECT_EQ(test::parse_json(after.body), test::parse_json(R"({"still":"alive"})"));
}

TEST_F(BridgeTest, KeepAliveCarriesSeveralRequests) {
    // One connection is used for the whole test; a server that closed it after an answer would
    // make the next send fail.
    TestClient client(port());
    ASSERT_FALSE(client.connect());
    for (int i = 0; i < 3; ++i) {
        auto req = make_request(http::verb::post, port(), "/ipc/echo", auth({{"Content-Type", "application/json"}}),
                                std::to_string(i));
        const auto r = client.send(req);
        ASSERT_EQ(r.status, 200u) << r.error.message();
        EXPECT_EQ(r.body, std::to_string(i));
    }
    // A page after the calls shows that the connection is not bound to one kind of request.
    auto page = make_request(http::verb::get, port(), "/splash.html", auth());
    EXPECT_EQ(client.send(page).status, 200u);
}

TEST_F(BridgeTest, ReplyDroppedAfterInvokeAnswers500) {
    auto held = stub_.next_held();
    // The call blocks until it is answered, so it runs on a thread of its own while this one holds
    // the reply handle.
    auto pending = std::async(std::launch::async, [&] { return call("/ipc/hold", "{}"); });
    ASSERT_EQ(held.wait_for(kTimeout), std::future_status::ready);
    {
        // The handle is destroyed at the closing brace, long after invoke has returned; the "drop"
        // command covers the case where that happens inside invoke.
        auto handle = held.get();  // dropped unanswered on this thread
    }
    ASSERT_EQ(pending.wait_for(kTimeout), std::future_status::ready);
    const auto r = pending.get();
    EXPECT_EQ(r.status, 500u);
    // The answer is made by the bridge and names the command, so a forgotten reply does not leave
    // the caller waiting.
    EXPECT_EQ(test::parse_json(r.body), "command hold was dropped without an answer");
}

TEST_F(BridgeTest, ConcurrentCallsAreAnsweredInCompletionOrder) {
    // Both slots are reserved up front. They are filled in order, and the second call starts after
    // the first has arrived, so first_held surely belongs to "a".
    auto first_held = stub_.next_held();
    auto second_held = stub_.next_held();
    std::mutex order_mutex;
    std::vector<std::string> order;
    auto run = [&](std::string tag) {
        auto r = call("/ipc/hold", "{}");
        // Two threads append here. The entry is made once the answer has been read, so the list
        // shows the order of completion.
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
    // Waiting for "b" to finish before "a" is answered fixes the order of the two entries.
    ASSERT_EQ(b.wait_for(kTimeout), std::future_status::ready);
    // A wait of zero just asks for the state: "a" must still be pending although "b" has its
    // answer.
    EXPECT_EQ(a.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    first.succeed("\"first\"");
    ASSERT_EQ(a.wait_for(kTimeout), std::future_status::ready);
    // Can be read without the lock, because both futures are ready and their threads no longer
    // touch the list.
    EXPECT_EQ(order, (std::vector<std::string>{"b:\"second\"", "a:\"first\""}));
}

TEST_F(BridgeTest, BuiltinCommandsAreCheckedAndNeverReachTheDispatcher) {
    EventRecorder recorder(*harness_.app().events);
    // The harness starts with no windows, and the window commands below need them to exist.
    for (const auto& w : harness_.app().context->config.windows) harness_.app().windows->create(w);

    struct Case {
        std::string name;
        std::string args;
        std::string window;  // empty: no header, i.e. "main"
        unsigned status;
        std::string answer;
    };
    // The rows run in order and some depend on earlier ones: "main" starts hidden, is shown, and
    // is then reported visible. A label in the arguments picks the window asked about; without one
    // it is the calling window. An empty answer leaves the text unchecked, as for the malformed
    // event name.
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
        // The names contain ':' and '|', so they are encoded before they go into the path.
        const auto r = call("/ipc/" + text::percent_encode(c.name), c.args, headers);
        EXPECT_EQ(r.status, c.status) << c.name << " from " << c.window << ": " << r.body;
        if (!c.answer.empty()) {
            EXPECT_EQ(test::parse_json(r.body), test::parse_json(c.answer)) << c.name;
        }
        // A refusal by permission or argument counts as the command's error and is flagged, while
        // the unknown command with 404 is not.
        EXPECT_EQ(r.header("x-larkspin-error"), c.status == 400 ? "1" : "") << c.name;
    }
    // The event may be delivered after the answer has come back, so it is waited for with a bound.
    const auto hello = recorder.wait_for("ui:hello");
    ASSERT_TRUE(hello);
    EXPECT_EQ(test::parse_json(hello->payload_json), test::parse_json(R"({"x":1})"));
    // Holds for the refused and the unknown plugin names too: none of them is passed on to the
    // application's handler.
    EXPECT_TRUE(stub_.names().empty());
}

// The exact bytes of what the built-ins hand on: a page's event payload goes on the bus
// compact with every object's members sorted by key, and the window size answers
// height before width.
TEST_F(BridgeTest, BuiltinAnswersAndPayloadsKeepTheirForm) {
    EventRecorder recorder(*harness_.app().events);
    for (const auto& w : harness_.app().context->config.windows) harness_.app().windows->create(w);

    // The input puts payload before event, b before a and z before y, and writes one number and
    // one string in a longer form than needed.
    const auto emitted = call("/ipc/" + text::percent_encode("plugin:event|emit"),
                              R"({"payload": {"b": [{"z": 1, "y": 2.50}], "a": "\u00e9\/", "c": null},)"
                              R"( "event": "ui:form"})");
    EXPECT_EQ(emitted.status, 200u) << emitted.body;
    const auto form = recorder.wait_for("ui:form");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->payload_json, "{\"a\":\"\xC3\xA9/\",\"b\":[{\"y\":2.5,\"z\":1}],\"c\":null}");

    // The expected size is read from the window itself, so the test does not depend on the
    // configured numbers.
    const auto main = harness_.app().windows->get("main");
    ASSERT_TRUE(main);
    const auto size = call("/ipc/" + text::percent_encode("plugin:window|inner_size"), "{}");
    EXPECT_EQ(size.status, 200u) << size.body;
    // Compared as text and not as parsed JSON, since the order of the two members is part of what
    // is checked.
    EXPECT_EQ(size.body, R"({"height":)" + wire::to_json(main->bounds.height) + R"(,"width":)" +
                             wire::to_json(main->bounds.width) + "}");
}

TEST_F(BridgeTest, AssetProtocolServesOnlyTheScope) {
    // Lies in the first of the two folders the harness gave to the context. The files are created
    // after the server has started, so the lookup has to happen per request.
    const auto root = harness_.dir() / "share/app.larkspin/larkspin";
    std::filesystem::create_directories(root / "profiles/1");
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before the request is sent.
    std::ofstream(root / "profiles/1/cover.png") << "\x89PNG\r\n\x1a\nimage";
    std::ofstream(root / "profiles/1/data.db") << "secret";
    const auto image = fetch(port(), http::verb::get,
                             "/asset/" + text::percent_encode((root / "profiles/1/cover.png").string()), auth());
    ASSERT_EQ(image.status, 200u);
    EXPECT_EQ(image.header("content-type"), "image/png");
    // The file comes with its own policy, stricter than that of the pages: if opened as a
    // document, it may load nothing and runs in a sandbox.
    EXPECT_EQ(image.header("content-security-policy"), "default-src 'none'; sandbox");
    EXPECT_EQ(image.body, "\x89PNG\r\n\x1a\nimage");
    const auto db = fetch(port(), http::verb::get,
                          "/asset/" + text::percent_encode((root / "profiles/1/data.db").string()), auth());
    // The database lies in the same folder as the picture, so the folder alone does not decide.
    EXPECT_EQ(db.status, 403u);
    // The refusal names the path, but must not carry bytes of the file.
    EXPECT_EQ(db.body.find("secret"), std::string::npos);
    // A file missing from an admitted place gives 404, which keeps it apart from a refusal.
    EXPECT_EQ(fetch(port(), http::verb::get,
                    "/asset/" + text::percent_encode((root / "profiles/1/none.png").string()), auth())
                  .status,
              404u);
}

}  // namespace
}  // namespace larkspin::test
