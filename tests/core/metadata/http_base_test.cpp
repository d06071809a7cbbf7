// The shared base of the metadata clients against a real loopback server: the
// same-origin redirect rule, the capped reader, the failure texts, the
// slow-down retries on the replaceable clock, and the one Retry-After reader.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/base/clock.hpp"
#include "core/http/retry_after.hpp"
#include "core/metadata/http_base.hpp"
#include "core/metadata/provider_error.hpp"
#include "core/metadata/query.hpp"
#include "core/metadata/slow_down.hpp"
#include "support/log_capture.hpp"
#include "support/metadata_peer.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::metadata {
namespace {

using namespace std::chrono_literals;

// Every test starts with a fresh directory, peer and client. The peer must stay declared after the
// directory whose path it takes.
class MetadataBaseTest : public ::testing::Test {
protected:
    test::TempDir dir;
    test::MetadataPeer peer{dir.path()};
    http::Client client = build_http_client("Larkspin/0.1", 5s);

    // Turns a path into a full address on the peer, "/a/1" into base() + "/a/1". The status is not
    // judged here: a 302 or 404 comes back as a response, and only a failed exchange as an error.
    http::Result<http::Response> get(std::string_view path) const {
        http::Request request;
        request.url = peer.base() + std::string(path);
        return client.send(request);
    }
};

// Pauses recorded instead of taken.
struct RecordedSleeps {
    // Guards the list in case a pause is asked for on another thread.
    std::mutex mutex;
    std::vector<std::chrono::milliseconds> taken;
    // Must stay the last member. Its lambda writes to the two above through this, so it has to be
    // installed after they exist and removed before they go. The mutex also keeps the struct from
    // being copied, which would leave the captured pointer aimed at the old object.
    clock::ScopedTestSleep scope{[this](std::chrono::milliseconds d) {
        std::lock_guard lock(mutex);
        taken.push_back(d);
    }};
};

TEST(MetadataRetryAfter, ReadsWholeSecondsUnderTheCallersCap) {
    struct Case {
        std::string_view value;
        std::chrono::seconds cap;
        // nullopt means the header is unusable and the caller needs its own wait; 0s is a valid
        // value and means no wait.
        std::optional<std::chrono::seconds> expected;
    };
    // The result is the smaller of the value and the cap: 120 gives 60s under one cap and 30s
    // under the other. Spaces and tabs around the number are dropped and a leading plus is
    // accepted, but a sign alone, a unit or a date is not. 18446744073709551615 is the largest
    // unsigned 64-bit number, so it is still read and then capped; one more does not fit and is
    // refused instead of capped.
    const Case cases[] = {
        {"120", http::kMetadataRetryAfterCap, 60s},
        {"120", http::kReleaseRadarRetryAfterCap, 30s},
        {" 7 ", http::kMetadataRetryAfterCap, 7s},
        {"\t7\t", http::kMetadataRetryAfterCap, 7s},
        {"+5", http::kMetadataRetryAfterCap, 5s},
        {"0", http::kMetadataRetryAfterCap, 0s},
        {"60", http::kMetadataRetryAfterCap, 60s},
        {"-5", http::kMetadataRetryAfterCap, std::nullopt},
        {"+", http::kMetadataRetryAfterCap, std::nullopt},
        {"", http::kMetadataRetryAfterCap, std::nullopt},
        {"   ", http::kMetadataRetryAfterCap, std::nullopt},
        {"5s", http::kMetadataRetryAfterCap, std::nullopt},
        {"1 2", http::kMetadataRetryAfterCap, std::nullopt},
        {"Wed, 21 Oct 2015 07:28:00 GMT", http::kMetadataRetryAfterCap, std::nullopt},
        {"18446744073709551616", http::kMetadataRetryAfterCap, std::nullopt},
        {"18446744073709551615", http::kMetadataRetryAfterCap, 60s},
        {"5\x01", http::kMetadataRetryAfterCap, std::nullopt},
        {"\xc3\xa9", http::kMetadataRetryAfterCap, std::nullopt},
    };
    // The brackets make blank values visible in a failure message.
    for (const auto& c : cases) EXPECT_EQ(http::retry_after_secs(c.value, c.cap), c.expected) << "[" << c.value << "]";
}

TEST(MetadataQuery, EncodesPairsInOrderAsAFormDoes) {
    EXPECT_EQ(form_encode("AC/DC & Friends"), "AC%2FDC+%26+Friends");
    // The tilde is escaped and the asterisk is not, which sets form encoding apart from the usual
    // percent-encoding of addresses. A literal plus has to become %2B, since a bare one would be
    // read back as a space.
    EXPECT_EQ(form_encode("a*b-c.d_e~f+g"), "a*b-c.d_e%7Ef%2Bg");
    // Encoding works on UTF-8 bytes: "ó" is the two bytes C3 B3 and gives two escapes.
    EXPECT_EQ(form_encode("Sigur Rós"), "Sigur+R%C3%B3s");
    // Blanks are kept and encoded one by one, not trimmed.
    EXPECT_EQ(form_encode("  "), "++");
    // The pairs stand in no alphabetical order, so the result shows that with_query keeps the
    // order given. The "=" inside a value is escaped to keep it apart from the one that joins name
    // and value.
    const QueryPair pairs[] = {{"method", "artist.getinfo"}, {"artist", "Björk = x"}, {"format", "json"}};
    EXPECT_EQ(with_query("http://h/2.0/", pairs), "http://h/2.0/?method=artist.getinfo&artist=Bj%C3%B6rk+%3D+x&format=json");
    // Without pairs not even the question mark is added.
    EXPECT_EQ(with_query("http://h/x", {}), "http://h/x");
}

TEST(MetadataProviderError, EveryKindHasItsText) {
    // The credentials sit both in the text and in the address. The expected message keeps the
    // words before "for url" and the cause, which still tells a reader what went wrong.
    http::Error transport;
    transport.kind = http::Error::Kind::Connect;
    transport.text = "error sending request for url (http://user:pw@api.example.com/2.0/?api_key=SECRET&q=x)";
    transport.url = "http://user:pw@api.example.com/2.0/?api_key=SECRET&q=x";
    transport.causes = {"Connection refused"};
    struct Case {
        ProviderError error;
        ProviderError::Kind kind;
        std::string text;
    };
    // The converted body error carries 8388608, not the 2097152 of the row built directly, so the
    // text must take its number from the error and not from one fixed cap.
    const Case cases[] = {
        {ProviderError::http(transport), ProviderError::Kind::Http, "request failed: error sending request: Connection refused"},
        {ProviderError::refused(10), ProviderError::Kind::Refused, "the provider refused the request (code 10)"},
        {ProviderError::bad_status(503), ProviderError::Kind::Status, "the provider answered HTTP 503"},
        {ProviderError::too_large(2'097'152), ProviderError::Kind::TooLarge, "the answer exceeds 2097152 bytes"},
        {ProviderError::decode("expected value at line 1 column 1"), ProviderError::Kind::Decode,
         "the answer is not the expected JSON: expected value at line 1 column 1"},
        {ProviderError::offline(), ProviderError::Kind::Offline, "offline mode is enabled"},
        {ProviderError::from(CappedBodyError{CappedBodyError::Kind::TooLarge, {}, 8'388'608}),
         ProviderError::Kind::TooLarge, "the answer exceeds 8388608 bytes"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.kind, c.kind);
        EXPECT_EQ(c.error.display(), c.text);
        EXPECT_EQ(c.error.display().find("SECRET"), std::string::npos);
        EXPECT_EQ(c.error.display().find("pw@"), std::string::npos);
    }
}

TEST_F(MetadataBaseTest, SendsItsUserAgentAndFollowsTenSameOriginRedirects) {
    // Pages 0 to 10 each redirect to the next one, and only page 11 answers.
    std::string plan = "{";
    for (int i = 0; i < 11; ++i)
        plan += "\"/hop/" + std::to_string(i) + "\": [{\"status\": 302, \"headers\": [[\"Location\", \"/hop/" +
                std::to_string(i + 1) + "\"]]}],";
    plan += "\"/hop/11\": [{\"body\": \"done\"}]}";
    peer.plan(plan);

    // From /hop/1 ten redirects land on /hop/11.
    auto ten = get("/hop/1");
    ASSERT_TRUE(ten.has_value()) << ten.error().display();
    EXPECT_EQ(ten->status(), 200);
    EXPECT_EQ(ten->final_url(), peer.base() + "/hop/11");
    // Ten redirecting pages plus the final one make eleven requests.
    EXPECT_EQ(peer.request_count(), 11u);

    // From /hop/0 the eleventh redirect is refused.
    auto eleven = get("/hop/0");
    // Too many redirects is an error, unlike a redirect to another origin, which comes back as a
    // response.
    ASSERT_FALSE(eleven.has_value());
    EXPECT_NE(eleven.error().display().find("too many redirects"), std::string::npos) << eleven.error().display();
    // Eleven more requests, for pages 0 to 10. The refused redirect is not sent, so page 11 is not
    // asked for again.
    EXPECT_EQ(peer.request_count(), 22u);

    peer.plan(R"({"/a/1": [{"status": 301, "headers": [["Location", "/a/2"]]}],
                  "/a/2": [{"status": 302, "headers": [["Location", "/a/3"]]}],
                  "/a/3": [{"body": "landed"}]})");
    auto followed = get("/a/1");
    ASSERT_TRUE(followed.has_value()) << followed.error().display();
    EXPECT_EQ(followed->status(), 200);
    EXPECT_EQ(followed->final_url(), peer.base() + "/a/3");
    // Each followed redirect is a request of its own and must carry the header too.
    for (const auto& request : peer.requests()) {
        ASSERT_NE(request["headers"]["user-agent"].if_string(), nullptr);
        EXPECT_EQ(*request["headers"]["user-agent"].if_string(), "Larkspin/0.1");
    }
}

TEST_F(MetadataBaseTest, AnswersACrossOriginRedirectItselfWithoutFollowing) {
    const std::string port = peer.base().substr(peer.base().rfind(':') + 1);
    // An origin is scheme, host and port together. The first three targets each change a single
    // part, so a rule that forgot one of them would fail on that row. Hosts compare by name:
    // localhost is another host even where it leads to the same machine.
    const std::string targets[] = {
        "http://localhost:" + port + "/landing",  // another host
        "https://127.0.0.1:" + port + "/landing",  // another scheme
        "http://127.0.0.1:1/landing",              // another port
        "ftp://127.0.0.1:" + port + "/landing",    // a scheme the client never speaks
    };
    for (const auto& target : targets) {
        peer.plan(R"({"/away": [{"status": 302, "headers": [["Location", ")" + target + R"("]]}]})");
        const auto before = peer.request_count();
        auto answer = get("/away");
        // The unfollowed redirect counts as a successful exchange. Callers see the 302 and must
        // judge the status themselves.
        ASSERT_TRUE(answer.has_value()) << answer.error().display();
        EXPECT_EQ(answer->status(), 302) << target;
        EXPECT_EQ(peer.request_count(), before + 1) << target;
    }
}

TEST_F(MetadataBaseTest, CappedReaderAcceptsTheLimitAndRefusesOneByteMore) {
    // The limit is inclusive: 4096 bytes pass and 4097 do not.
    constexpr std::uint64_t kLimit = 4096;
    struct Case {
        std::string answer;
        bool accepted;
    };
    // A plain answer declares its length, so it can be refused before the body is read. A chunked
    // one declares none, so the reader has to count as bytes arrive. The last row sends only 10
    // bytes, and its declared 5000 alone is enough for the refusal.
    const Case cases[] = {
        {R"({"size": 4096})", true},
        {R"({"size": 4096, "chunked": true})", true},
        {R"({"size": 4097})", false},                    // refused by its declared length
        {R"({"size": 4097, "chunked": true})", false},   // refused while it streams
        {R"({"size": 10, "length": 5000})", false},      // declares more than it sends
    };
    for (const auto& c : cases) {
        peer.plan(R"({"/body": [)" + c.answer + "]}");
        auto response = get("/body");
        ASSERT_TRUE(response.has_value()) << response.error().display();
        auto body = read_capped_body(*response, kLimit);
        EXPECT_EQ(body.has_value(), c.accepted) << c.answer;
        if (body) {
            // Holds because both accepted rows send exactly the limit; a shorter accepted row
            // would need its own expected size.
            EXPECT_EQ(body->size(), kLimit);
        } else {
            EXPECT_EQ(body.error().kind, CappedBodyError::Kind::TooLarge) << c.answer;
            // The error carries the limit so that ProviderError can name it without knowing which
            // cap the caller chose.
            EXPECT_EQ(body.error().limit, kLimit);
            EXPECT_EQ(ProviderError::from(body.error()).display(), "the answer exceeds 4096 bytes");
        }
    }
}

TEST_F(MetadataBaseTest, ServiceCapsAcceptTheirLimitExactly) {
    // For each cap the exact answer has a declared length and the larger one is chunked, so the
    // bound is tried once through each way of checking it.
    for (const std::uint64_t cap : {kJsonAnswerCap, kReleaseLookupCap}) {
        peer.plan(R"({"/exact": [{"size": )" + std::to_string(cap) + R"(}], "/over": [{"size": )" +
                  std::to_string(cap + 1) + R"(, "chunked": true}]})");
        auto exact = get("/exact");
        ASSERT_TRUE(exact.has_value());
        auto body = read_capped_body(*exact, cap);
        ASSERT_TRUE(body.has_value()) << cap;
        EXPECT_EQ(body->size(), cap);
        auto over = get("/over");
        ASSERT_TRUE(over.has_value());
        auto refused = read_capped_body(*over, cap);
        ASSERT_FALSE(refused.has_value()) << cap;
        EXPECT_EQ(refused.error().limit, cap);
    }
}

TEST_F(MetadataBaseTest, ASlowTrickleEndsAtTheExchangeTimeOut) {
    // Every byte arrives well within any single wait, but the whole body would take 8 s.
    peer.plan(R"({"/slow": [{"size": 40, "byte_delay_ms": 200}]})");
    // The fixture's client allows 5 s; a limit of 1 s ends the test sooner.
    const http::Client short_lived = build_http_client("Larkspin/0.1", 1s);
    http::Request request;
    request.url = peer.base() + "/slow";
    // A steady clock, because a change of the wall clock must not affect the measured time.
    const auto started = std::chrono::steady_clock::now();
    auto response = short_lived.send(request);
    // Sending succeeds because the status and headers arrive in time. The time-out strikes later,
    // while the body is read, so it has to cover the whole exchange and not just the wait for
    // headers.
    ASSERT_TRUE(response.has_value()) << response.error().display();
    auto body = read_capped_body(*response, kJsonAnswerCap);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(body.has_value());
    EXPECT_EQ(body.error().kind, CappedBodyError::Kind::Http);
    // The body error is of the general transport kind and keeps the precise reason beside it.
    EXPECT_EQ(body.error().transport, http::Error::Kind::Timeout);
    // Lies between the limit of 1 s and the 8 s of the full body, with room for a slow machine.
    EXPECT_LT(took, 4s);
}

TEST_F(MetadataBaseTest, FourSlowDownAnswersWaitTwoFourEightSecondsThenFail) {
    // One planned answer serves all four requests.
    peer.plan(R"({"/busy": [{"status": 503}]})");
    // Must be in place before the fetch, which would otherwise pause for 2 + 4 + 8 = 14 real
    // seconds.
    RecordedSleeps sleeps;
    SlowDownPolicy policy;
    policy.log_target = "larkspin::metadata::test";
    policy.log_message = "test service asked to slow down";
    // The log capture is shared by the whole process, so only the increase is counted.
    const auto logged_before = test::LogCapture::instance().count("test service asked to slow down");

    http::Request request;
    request.url = peer.base() + "/busy";
    auto answer = fetch_with_slow_down_retries(client, request, kJsonAnswerCap, policy, {}, {});
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().kind, ProviderError::Kind::Status);
    EXPECT_EQ(answer.error().display(), "the provider answered HTTP 503");
    // Four attempts but three waits: after the last refusal the status is returned at once,
    // without another pause.
    EXPECT_EQ(peer.request_count(), 4u);
    EXPECT_EQ(sleeps.taken, (std::vector<std::chrono::milliseconds>{2000ms, 4000ms, 8000ms}));

    const std::string log = test::LogCapture::instance().text();
    // One record for each wait, none for the final failure.
    EXPECT_EQ(test::LogCapture::instance().count("test service asked to slow down") - logged_before, 3u);
    for (const auto* line : {"status=503 attempt=1 wait_ms=2000", "status=503 attempt=2 wait_ms=4000",
                             "status=503 attempt=3 wait_ms=8000"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST_F(MetadataBaseTest, RetryAfterIsHonouredUpToSixtySecondsAndThenTheAnswerRead) {
    // The answers are served in order: a number above the cap, then a date, then success.
    peer.plan(R"({"/busy": [{"status": 429, "headers": [["Retry-After", "120"]]},
                            {"status": 503, "headers": [["Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT"]]},
                            {"status": 200, "body": "{\"ok\":true}"}]})");
    RecordedSleeps sleeps;
    std::vector<std::chrono::milliseconds> backed_off;
    int turns = 0;
    SlowDownHooks hooks;
    // Runs before every attempt, the first included, hence three turns for two waits.
    hooks.before_attempt = [&] { ++turns; };
    // Setting this hook hands the wait to the caller; the fetch then goes straight on to the next
    // attempt.
    hooks.on_wait = [&](std::chrono::milliseconds wait) { backed_off.push_back(wait); };

    http::Request request;
    request.url = peer.base() + "/busy";
    auto answer = fetch_with_slow_down_retries(client, request, kJsonAnswerCap, {}, hooks, {});
    ASSERT_TRUE(answer.has_value()) << answer.error().display();
    // Two layers: the outer one holds an error or a result, the inner one is empty when the
    // provider has no such item. The body therefore needs two dereferences.
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ(**answer, R"({"ok":true})");
    // The capped Retry-After, then the doubled back-off (the date is not read).
    EXPECT_EQ(backed_off, (std::vector<std::chrono::milliseconds>{60'000ms, 4'000ms}));
    EXPECT_EQ(turns, 3);
    // The hook took the waits: nothing paused on its own.
    EXPECT_TRUE(sleeps.taken.empty());
}

TEST_F(MetadataBaseTest, NotFoundIsNoErrorAndOtherStatusesAreNotRetried) {
    peer.plan(R"({"/missing": [{"status": 404, "body": "{}"}], "/bad": [{"status": 400, "body": "no"}]})");
    RecordedSleeps sleeps;
    http::Request request;
    request.url = peer.base() + "/missing";
    auto missing = fetch_with_slow_down_retries(client, request, kJsonAnswerCap, {}, {}, {});
    // A 404 is a success with an empty inner value, and its body "{}" is dropped. Callers must
    // check both layers before reading.
    ASSERT_TRUE(missing.has_value());
    EXPECT_FALSE(missing->has_value());
    request.url = peer.base() + "/bad";
    auto bad = fetch_with_slow_down_retries(client, request, kJsonAnswerCap, {}, {}, {});
    // A 400 is a final refusal, so it fails without a wait.
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().display(), "the provider answered HTTP 400");
    // One request for each of the two calls.
    EXPECT_EQ(peer.request_count(), 2u);
    EXPECT_TRUE(sleeps.taken.empty());
}

TEST_F(MetadataBaseTest, OfflineSendsNothing) {
    // An answer is ready, so the zero count below comes from the offline check and not from a
    // missing plan.
    peer.plan(R"({"/x": [{"body": "{}"}]})");
    http::Request request;
    request.url = peer.base() + "/x";
    auto answer = fetch_with_slow_down_retries(client, request, kJsonAnswerCap, {}, {}, [] { return true; });
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().kind, ProviderError::Kind::Offline);
    EXPECT_EQ(answer.error().display(), "offline mode is enabled");
    EXPECT_EQ(peer.request_count(), 0u);
}

TEST_F(MetadataBaseTest, TransportFailuresCarryNoAddressOrQuery) {
    http::Request request;
    // Puts made-up credentials into the query of an address that cannot be reached, so that the
    // failure text has something to leak.
    request.url = "http://127.0.0.1:1/2.0/?api_key=SECRET_KEY&sk=SESSION";
    auto answer = fetch_with_slow_down_retries(client, request, kJsonAnswerCap, {}, {}, {});
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().kind, ProviderError::Kind::Http);
    const std::string text = answer.error().display();
    // The general prefix must survive the removal of the address.
    EXPECT_TRUE(text.starts_with("request failed: ")) << text;
    EXPECT_EQ(text.find("SECRET_KEY"), std::string::npos) << text;
    EXPECT_EQ(text.find("SESSION"), std::string::npos) << text;
    EXPECT_EQ(text.find("/2.0/"), std::string::npos) << text;
}

}  // namespace
}  // namespace larkspin::metadata
