// The companion-server client against the stand-in: bearer requests, the one
// refresh after a 401, failure classes, and the tokens sealed at rest.
#include "app/remote/remote_client.hpp"

#include <gtest/gtest.h>

#include <future>
#include <set>

#include "app/preferences/offline.hpp"
#include "app/remote/binding.hpp"
#include "app/remote/path_segment.hpp"
#include "app/remote/song_records.hpp"
#include "app/remote/stream_ticket.hpp"
#include "app/remote/token_refresh.hpp"
#include "app/remote/tokens.hpp"
#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "core/db/sqlite.hpp"
#include "support/companion_profile.hpp"
#include "support/loopback_port.hpp"

namespace larkspin::test {
namespace {

using remote::RemoteClient;
using remote::RemoteErrorKind;
using remote::RemoteRequestError;

// Offline mode for one scope. The destructor also runs when a failed ASSERT returns early from the
// test, so the mode does not leak into the tests that follow.
struct OfflineOn {
    OfflineOn() { offline::set_offline(true); }
    ~OfflineOn() { offline::set_offline(false); }
};

class RemoteClientTest : public CompanionProfileTest {
protected:
    // Sign in first: without a sign-in the load succeeds with an empty optional, which the last
    // line would dereference. The outer result carries errors, the inner optional says whether
    // there is a client at all.
    RemoteClient load() {
        auto loaded = RemoteClient::load(access, profile_id);
        EXPECT_TRUE(loaded) << loaded.error().to_string();
        EXPECT_TRUE(loaded && *loaded);
        return std::move(**loaded);
    }
    // Reads and unseals the pair from the database on each call, so it shows what a refresh has
    // written, independent of the tokens a client holds in memory.
    std::optional<remote::tokens::StoredTokens> stored() {
        auto pool = state->profile_pool();
        auto conn = (*pool)->acquire();
        auto pair = remote::tokens::load_tokens(**conn, *seal);
        EXPECT_TRUE(pair);
        return pair ? *pair : std::nullopt;
    }
    // A refresh whose answer is `answer` fails as a malformed response and keeps
    // the stored pair.
    void expect_refresh_is_malformed(const std::string& answer) {
        peer->plan(R"({"POST /api/v2/auth/refresh": [)" + answer + "]}");
        auto bound = remote::binding::RemoteBinding{peer->base()};
        bound.device_id = "device-1";
        auto failed = remote::client::refresh_tokens(access, profile_id, bound, *stored());
        ASSERT_FALSE(failed);
        // rfind with position 0 is a prefix test: the wording after `malformed response: ` differs
        // by cause and is left open.
        EXPECT_EQ(failed.error().to_string().rfind("token refresh failed: malformed response: ", 0), 0U)
            << failed.error().to_string();
        EXPECT_EQ(stored()->refresh_token, "refresh-1");
    }
    // An index past the last request and an absent header both give an empty string. A test that
    // expects a header to be missing must therefore also check that the request was made, as the
    // refresh test does with request_lines.
    std::string header(std::size_t request, std::string_view name) {
        const auto all = peer->requests();
        if (request >= all.size()) return {};
        const auto* value = all[request]["headers"][name].if_string();
        return value ? *value : std::string();
    }
};

TEST(EncodePathSegment, KeepsUnreservedAndEscapesEveryOtherByte) {
    struct Case {
        std::string_view in;
        std::optional<std::string> out;
    };
    // Empty, `.` and `..` have no usable form, since URL handling drops dot segments and the path
    // would then name something else; three dots are an ordinary name. Escaping works on bytes, so
    // the two bytes of é give two escapes, and a percent sign becomes %25 so that decoding returns
    // the original.
    const Case cases[] = {{"", std::nullopt},       {".", std::nullopt},          {"..", std::nullopt},
                          {"...", "..."},           {"a.b", "a.b"},               {"a b", "a%20b"},
                          {"a/b", "a%2Fb"},         {"50%", "50%25"},             {"\xC3\xA9", "%C3%A9"},
                          {"A-z_0~", "A-z_0~"}};
    for (const auto& c : cases) EXPECT_EQ(remote::client::encode_path_segment(c.in), c.out) << c.in;
}

TEST_F(RemoteClientTest, NoBindingOrNoSignInLoadsNone) {
    // Having no client is a successful load with an empty optional, not an error. It holds before
    // a sign-in and also after one whose flavour is `subsonic`.
    auto none = RemoteClient::load(access, profile_id);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    auto subsonic = here();
    subsonic.flavour = "subsonic";
    sign_in(*state, *seal, subsonic);
    none = RemoteClient::load(access, profile_id);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
}

TEST_F(RemoteClientTest, TrailingSlashesAndPathsJoinToOneAddress) {
    auto signed_in = here();
    // Two extra slashes on the stored address must not reach the requests. The joined address has
    // exactly one slash between base and path, whether the path starts with one or not, and an
    // empty path becomes `/`.
    signed_in.server_url += "//";
    sign_in(*state, *seal, signed_in);
    const auto client = load();
    EXPECT_EQ(client.base_address(), peer->base());
    EXPECT_EQ(client.request("GET", "/api/v2/x").url, peer->base() + "/api/v2/x");
    EXPECT_EQ(client.request("GET", "api/v2/x").url, peer->base() + "/api/v2/x");
    EXPECT_EQ(client.request("GET", "").url, peer->base() + "/");
}

TEST_F(RemoteClientTest, TokensAreSealedAtRestAndReadBack) {
    sign_in_here();
    auto pool = state->profile_pool();
    auto conn = (*pool)->acquire();
    // Reads the raw columns, bypassing load_tokens, to see what is really on disk.
    auto stmt = (*conn)->prepare("SELECT token_encrypted, refresh_token_encrypted FROM auth_credential");
    ASSERT_TRUE(stmt);
    ASSERT_TRUE(*stmt->step());
    for (int column : {0, 1}) {
        const auto blob = stmt->column_blob(column);
        const std::string text(blob.begin(), blob.end());
        EXPECT_TRUE(text.starts_with("sealed:v1:")) << text;
        // Both tokens are searched for in both columns, so a pair stored in the clear or in
        // swapped columns would be noticed too.
        EXPECT_EQ(text.find("access-1"), std::string::npos);
        EXPECT_EQ(text.find("refresh-1"), std::string::npos);
    }
    EXPECT_EQ(stored()->access_token, "access-1");
    EXPECT_EQ(stored()->refresh_token, "refresh-1");
}

TEST_F(RemoteClientTest, A401RefreshesOnceAndRetriesWithTheNewToken) {
    sign_in_here();
    // The answers of a route are used in order: the first GET meets the 401, the GET after the
    // refresh gets the 200.
    peer->plan(R"({"GET /api/v2/podcasts": [{"status": 401, "json": {"code": "expired", "message": "old"}},
                                            {"status": 200, "body": "{}"}],
                  "POST /api/v2/auth/refresh": [)" + token_answer("access-2", "refresh-2", 3600, "device-2") + "]}");
    // The client is const, yet send must leave it with the new token: the last check builds a
    // request from this same object and expects access-2.
    const auto client = load();
    auto answer = client.send(client.request("GET", "/api/v2/podcasts"));
    ASSERT_TRUE(answer) << answer.error().text();
    // The server named another device: the binding follows it, the rest stays.
    {
        auto pool = state->profile_pool();
        // This connection ends with the block, before stored() acquires one of its own further
        // down.
        auto conn = (*pool)->acquire();
        auto bound = remote::binding::load_binding(**conn);
        ASSERT_TRUE(bound && *bound);
        EXPECT_EQ((*bound)->device_id, "device-2");
        EXPECT_EQ((*bound)->account_id, "acct-1");
    }
    EXPECT_EQ(peer->request_lines(), (std::vector<std::string>{"GET /api/v2/podcasts", "POST /api/v2/auth/refresh",
                                                               "GET /api/v2/podcasts"}));
    EXPECT_EQ(header(0, "authorization"), "Bearer access-1");
    // The refresh carries no bearer header; the refresh token in its body is the only credential.
    // The expired access token must not be sent along.
    EXPECT_EQ(header(1, "authorization"), "");
    EXPECT_EQ(*peer->requests()[1]["body"].if_string(), R"({"refresh_token":"refresh-1"})");
    EXPECT_EQ(header(2, "authorization"), "Bearer access-2");
    EXPECT_EQ(stored()->refresh_token, "refresh-2");
    // Later requests of the client carry the new token.
    EXPECT_EQ(client.request("GET", "/x").headers.front().value, "Bearer access-2");
}

TEST_F(RemoteClientTest, RefusedRefreshesKeepTheirOwnFailureClass) {
    struct Case {
        const char* refresh_answer;
        RemoteErrorKind kind;
        std::optional<std::uint16_t> status;
        const char* message;
    };
    // Only a 401 from the refresh means the sign-in is over, and the caller then gets the original
    // request's 401 with its message `old`. A 500 or an unreadable answer says nothing about the
    // sign-in, so the failure is retryable and has no status: the refresh's 500 must not look like
    // the answer to the GET.
    const Case cases[] = {
        {R"({"status": 401})", RemoteErrorKind::Unauthorized, 401, "old"},
        {R"({"status": 500})", RemoteErrorKind::Retryable, std::nullopt, "the token could not be refreshed"},
        {R"({"status": 200, "body": "not json"})", RemoteErrorKind::Retryable, std::nullopt,
         "the token could not be refreshed"},
    };
    sign_in_here();
    for (const auto& c : cases) {
        peer->plan(std::string(R"({"GET /api/v2/podcasts": [{"status": 401, "json": {"code": "expired", "message": "old"}}],
                                   "POST /api/v2/auth/refresh": [)") + c.refresh_answer + "]}");
        // A new client for each case, loaded from the stored pair. That works only because a
        // refused refresh keeps refresh-1, which the end of each pass checks.
        const auto client = load();
        auto answer = client.send(client.request("GET", "/api/v2/podcasts"));
        ASSERT_FALSE(answer) << c.refresh_answer;
        EXPECT_EQ(answer.error().kind, c.kind) << c.refresh_answer;
        EXPECT_EQ(answer.error().status, c.status) << c.refresh_answer;
        EXPECT_EQ(answer.error().message, c.message) << c.refresh_answer;
        // A refused refresh leaves the stored pair as it was.
        EXPECT_EQ(stored()->refresh_token, "refresh-1");
    }
}

TEST_F(RemoteClientTest, StatusesMapToClassesWithTheServersErrorBody) {
    struct Case {
        const char* answer;
        RemoteErrorKind kind;
        const char* text;
    };
    // The text is status, code and message, and a reason takes the place of the message: `why` is
    // shown instead of `gone`. 408, 429 and 502 are worth another try, 404 and 409 are not. An
    // answer without a readable error record keeps its class, which comes from the status alone.
    const Case cases[] = {
        {R"({"status": 404, "json": {"code": "not_found", "message": "gone"}})", RemoteErrorKind::Permanent,
         "404 not_found: gone"},
        {R"({"status": 404, "json": {"code": "not_found", "message": "gone", "reason": "why"}})",
         RemoteErrorKind::Permanent, "404 not_found: why"},
        {R"({"status": 502, "body": "<html>bad gateway</html>"})", RemoteErrorKind::Retryable, "502: no error body"},
        {R"({"status": 408})", RemoteErrorKind::Retryable, "408: no error body"},
        {R"({"status": 429})", RemoteErrorKind::Retryable, "429: no error body"},
        {R"({"status": 409})", RemoteErrorKind::Permanent, "409: no error body"},
    };
    sign_in_here();
    // One client serves all the cases, so a failed request must not spoil it for the next.
    const auto client = load();
    for (const auto& c : cases) {
        peer->plan(std::string(R"({"GET /api/v2/x": [)") + c.answer + "]}");
        auto answer = client.send(client.request("GET", "/api/v2/x"));
        ASSERT_FALSE(answer) << c.answer;
        EXPECT_EQ(answer.error().kind, c.kind) << c.answer;
        EXPECT_EQ(answer.error().text(), c.text);
    }

    // The same check on an answer fetched without the client: a 2xx answer
    // passes through untouched, its body still unread.
    auto plain = http::Client::create({});
    ASSERT_TRUE(plain);
    // Two answers for one route: the first send gets the 404, the second the 200.
    peer->plan(R"({"GET /api/v2/y": [{"status": 404, "json": {"code": "not_found", "message": "gone"}},)"
               R"( {"status": 200, "body": "fine"}]})");
    const http::Request bare{"GET", peer->base() + "/api/v2/y"};
    auto refused = plain->send(bare);
    ASSERT_TRUE(refused);
    // check_status takes the answer over and hands it back only if the status is good, so the
    // caller goes on with the returned one.
    auto checked = remote::client::check_status(std::move(*refused));
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().text(), "404 not_found: gone");
    auto accepted = plain->send(bare);
    ASSERT_TRUE(accepted);
    auto passed = remote::client::check_status(std::move(*accepted));
    ASSERT_TRUE(passed);
    // Reading `fine` here proves that the check did not consume the body. The limit of 64 bytes is
    // far above its four.
    EXPECT_EQ(passed->read_all(64).value_or(""), "fine");
}

TEST_F(RemoteClientTest, OfflineModeSendsNothing) {
    sign_in_here();
    const auto client = load();
    // Switched on after the load, so that it is send which has to notice the mode. The count of
    // zero at the end shows that it stops before anything reaches the server.
    OfflineOn offline;
    auto answer = client.send(client.request("GET", "/api/v2/x"));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, "offline mode is on");
    // Retryable and without a status, the same class as a server that cannot be reached, so a
    // caller can keep the work for later.
    EXPECT_EQ(answer.error().kind, RemoteErrorKind::Retryable);
    EXPECT_FALSE(answer.error().status);
    EXPECT_EQ(peer->request_count(), 0U);
}

TEST_F(RemoteClientTest, ARefreshHandsBackThePairAsTheServerSentIt) {
    sign_in_here();
    peer->plan(R"({"POST /api/v2/auth/refresh": [)" + token_answer(" access-2 ", " refresh-2 ") + "]}");
    // Called directly, without a client, so the returned pair can be compared with the stored one.
    // The two differ here: the returned tokens keep their surrounding spaces.
    auto bound = remote::binding::RemoteBinding{peer->base()};
    bound.device_id = "device-1";
    auto fresh = remote::client::refresh_tokens(access, profile_id, bound, *stored());
    ASSERT_TRUE(fresh) << fresh.error().to_string();
    EXPECT_EQ(fresh->access_token, " access-2 ");
    EXPECT_EQ(fresh->refresh_token, " refresh-2 ");
    // Storing trims, as every stored pair is.
    EXPECT_EQ(stored()->access_token, "access-2");
    EXPECT_EQ(stored()->refresh_token, "refresh-2");
}

TEST_F(RemoteClientTest, ARefreshAnswerThatBreaksOffIsMalformedAndStoresNothing) {
    sign_in_here();
    // The whole length announced, half the body sent, the connection closed.
    std::string cut = token_answer("access-2", "refresh-2");
    // Position 1 is just behind the opening brace, so the flag becomes the first member of the
    // answer object.
    cut.insert(1, R"("drop": true, )");
    expect_refresh_is_malformed(cut);
}

TEST_F(RemoteClientTest, ARefreshAnswerPastOneMebibyteIsMalformedAndStoresNothing) {
    sign_in_here();
    // 1U << 20U is 1,048,576, so the access token alone fills the mebibyte and the JSON around it
    // takes the body past the limit.
    expect_refresh_is_malformed(token_answer(std::string(1U << 20U, 'a'), "refresh-2"));
}

TEST_F(RemoteClientTest, ATokenAboutToExpireIsRefreshedAtLoad) {
    clock::ScopedTestClock at(1'000'000);
    // The limit lies between the two values. At a clock of 1,000,000 a token that expires at
    // 1,029,000 is refreshed during load, one that expires at 1,031,000 is used as it is.
    for (const std::int64_t left : {29'000, 31'000}) {
        auto soon = here();
        soon.expires_at = 1'000'000 + left;
        // Signing in again replaces the pair that the previous pass refreshed, so both passes
        // start from a known expiry.
        sign_in(*state, *seal, soon);
        peer->plan(R"({"POST /api/v2/auth/refresh": [)" + token_answer("access-2", "refresh-2") + "]}");
        const auto before = peer->request_count();
        load();
        EXPECT_EQ(peer->request_count() - before, left < 30'000 ? 1U : 0U) << left;
    }
}

TEST_F(RemoteClientTest, StreamTicketsMustStayOnTheServer) {
    sign_in_here();
    const auto client = load();
    struct Case {
        const char* url;
        bool accepted;
    };
    // The ticket must be a path on the same server: one leading slash. Two slashes start an
    // address with a host of its own, and a path without a slash or an empty one cannot simply be
    // appended to the base.
    const Case cases[] = {{"/s/1.mp3", true}, {"/", true}, {"//evil.example/a", false}, {"s/1.mp3", false}, {"", false}};
    for (const auto& c : cases) {
        peer->plan(std::string(R"({"POST /api/v2/tracks/ep%201/stream-ticket": [{"json": {"url": ")") + c.url +
                   R"(", "expires": 5}}]})");
        auto ticket = remote::stream::fetch_stream_ticket(client, "ep 1");
        EXPECT_EQ(ticket.has_value(), c.accepted) << c.url;
        if (ticket) EXPECT_EQ(*ticket, peer->base() + c.url);
        else EXPECT_EQ(ticket.error().message, remote::stream::kNonRelativeStreamUrl);
    }
    const auto before = peer->request_count();
    // `..` has no escaped form, so the call fails before a request is built, and the unchanged
    // count confirms it.
    auto refused = remote::stream::fetch_stream_ticket(client, "..");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, remote::kUnusableIdentifier);
    EXPECT_EQ(peer->request_count(), before);
}

TEST_F(RemoteClientTest, TenRequestsMeetingA401ShareOneRefresh) {
    sign_in_here();
    peer->plan(R"({"GET /api/v2/x": [{"bearer": true, "json": {"ok": true}}]})");
    peer->control("expire", R"({"access": "access-1"})");
    const auto client = load();
    std::vector<std::future<bool>> answers;
    // launch::async forces real threads; deferred tasks would run one after another in get() and
    // never compete for the refresh. Each task sends from its own copy of the client, so the
    // copies have to coordinate.
    for (int i = 0; i < 10; ++i)
        answers.push_back(std::async(std::launch::async, [copy = client] {
            auto answer = copy.send(copy.request("GET", "/api/v2/x"));
            return answer && answer->status() == 200;
        }));
    for (auto& answer : answers) EXPECT_TRUE(answer.get());
    std::size_t refreshes = 0;
    std::set<std::string> retried_with;
    // Sorts the traffic into refreshes and requests with a token other than the expired one. A
    // task that starts late may send the new token at once, so the number of retries is not fixed;
    // what matters is that only one new token appears.
    for (const auto& r : peer->requests()) {
        if (*r["path"].if_string() == "/api/v2/auth/refresh") ++refreshes;
        else if (*r["headers"]["authorization"].if_string() != "Bearer access-1")
            retried_with.insert(*r["headers"]["authorization"].if_string());
    }
    EXPECT_EQ(refreshes, 1U);
    ASSERT_EQ(retried_with.size(), 1U) << "every retry carries the one new token";
    // The token in use must also be the stored one, or the next load would start from a different
    // pair.
    EXPECT_EQ(*retried_with.begin(), "Bearer " + stored()->access_token);
    EXPECT_NE(stored()->refresh_token, "refresh-1");
}

TEST_F(RemoteClientTest, ASecond401StandsAndBadBodiesAreMalformed) {
    sign_in_here();
    // The retry is refused as well. The client must not refresh again, or it would loop, so the
    // caller sees the second 401 with its own code and message.
    peer->plan(R"({"GET /api/v2/x": [{"status": 401, "json": {"code": "expired", "message": "first"}},
                                      {"status": 401, "json": {"code": "denied", "message": "second"}}],
                  "GET /api/v2/song": [{"json": {"title": "no id"}}],
                  "GET /api/v2/cut": [{"drop": true, "json": {"id": "t1", "title": "a long enough title"}}],
                  "POST /api/v2/auth/refresh": [)" + token_answer("access-2", "refresh-2") + "]}");
    const auto client = load();
    auto again = client.send(client.request("GET", "/api/v2/x"));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, RemoteErrorKind::Unauthorized);
    EXPECT_EQ(again.error().text(), "401 denied: second");
    // GET, refresh and GET again make three requests.
    EXPECT_EQ(peer->request_lines().size(), 3U) << "one refresh, one retry";
    // One body is complete but lacks the required id, the other breaks off. Both came with a good
    // status, and both are permanent, unlike a request that got no answer.
    for (const char* path : {"/api/v2/song", "/api/v2/cut"}) {
        auto song = client.fetch_json<remote::SongItem>(client.request("GET", path));
        ASSERT_FALSE(song) << path;
        EXPECT_EQ(song.error().kind, RemoteErrorKind::Permanent) << path;
        EXPECT_EQ(song.error().message.rfind("malformed response body: ", 0), 0U) << song.error().message;
    }
}

TEST_F(RemoteClientTest, ChangeQueueWritesNameTheOperationAndTheDevice) {
    sign_in_here();
    const auto client = load();
    const auto request = client.mutation_request("PUT", "/api/v2/x", "op-1");
    // The checks go by position: authorization, then operation id, then device id.
    ASSERT_EQ(request.headers.size(), 3U);
    EXPECT_EQ(request.headers[0].name, "Authorization");
    EXPECT_EQ(request.headers[1].value, "op-1");
    EXPECT_EQ(request.headers[2].name, "X-Larkspin-Device-Id");
    EXPECT_EQ(request.headers[2].value, "device-1");
    remote::binding::RemoteBinding bare{peer->base()};
    // Without a device id in the binding the third header is left out altogether, not sent empty.
    auto deviceless = RemoteClient::create(bare, {"a", "r", std::nullopt, std::nullopt});
    ASSERT_TRUE(deviceless);
    const auto headers = deviceless->mutation_request("PUT", "/x", "op-2").headers;
    ASSERT_EQ(headers.size(), 2U);
    EXPECT_EQ(headers[1].name, "X-Larkspin-Operation-Id");
}

TEST_F(RemoteClientTest, NoAnswerIsRetryableWithoutStatus) {
    // Nothing listens on this port, so the connection fails and there is no HTTP status to report.
    auto port = free_loopback_port();
    ASSERT_TRUE(port);
    auto client = RemoteClient::create({"http://127.0.0.1:" + std::to_string(*port)}, {"a", "r", std::nullopt, std::nullopt});
    ASSERT_TRUE(client);
    auto answer = client->send(client->request("GET", "/api/v2/x"));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, RemoteErrorKind::Retryable);
    EXPECT_FALSE(answer.error().status);
    EXPECT_FALSE(answer.error().message.empty());
}

}  // namespace
}  // namespace larkspin::test
