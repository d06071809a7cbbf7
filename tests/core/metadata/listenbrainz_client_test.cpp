// The ListenBrainz client against a loopback stand-in: the golden submission
// body, the token header, the status mapping and the answer records.
#include "core/metadata/listenbrainz_client.hpp"

#include <gtest/gtest.h>

#include "support/metadata_peer.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::metadata {
namespace {

// The token is checked from two sides: it has to reach the peer after "Token " in the
// authorization header, and it must not turn up in an error text, even when the base address
// itself carries it.
constexpr std::string_view kToken = "TOKEN-5f7c1d";

// Member order matters: the peer is built from dir.path(), and the client from peer.base(). The
// "/1" appended to the base is why the planned paths below start with "/1/".
class ListenbrainzClientTest : public ::testing::Test {
protected:
    test::TempDir dir;
    test::MetadataPeer peer{dir.path()};
    ListenbrainzClient listenbrainz{ListenbrainzConfig{peer.base() + "/1", std::chrono::seconds(5), {}}};

    // Needs at least one logged request, because back() has nothing to return on an empty list. It
    // returns by value, so a saved result stays on its own request while later calls log more.
    wire::Value last_request() const { return peer.requests().back(); }
};

TEST(ListenbrainzPayload, BodiesEqualTheirGoldenJson) {
    // The comparison is on the whole text, so field order and spacing in the golden file count as
    // well as the values.
    const ListenSubmission full{"Jónsi & Alex", {"Jónsi", "Alex Somers"}, "Happiness", " Riceboy Sleeps ", 268000, 4,
                                1'700'000'000};
    EXPECT_EQ(listenbrainz::listen_payload(ListenType::Single, full), test::metadata_fixture("listenbrainz_single.json"));
    // Playing now never carries a start time; zeros, blank albums and a single
    // artist name are left out.
    const ListenSubmission sparse{"Jónsi", {"Jónsi"}, "Boy Lilikoi", "  \t", 0, 0, 1'700'000'000};
    // The sparse listen does carry a non-zero start time, so its absence from the body has to come
    // from ListenType::PlayingNow and not from the rule that drops zeros.
    EXPECT_EQ(listenbrainz::listen_payload(ListenType::PlayingNow, sparse), test::metadata_fixture("listenbrainz_playing_now.json"));
}

TEST(ListenbrainzErrors, StatusesMapToKindsWithTheBodysMessage) {
    struct Case {
        std::uint16_t status;
        std::string_view body;
        ListenbrainzError::Kind kind;
        std::string text;
    };
    // The message is the string under "error", or the sole element of an array; any other body is
    // quoted as it came, such as {"error":5} or valid JSON followed by a comma. A 401 has a fixed
    // text that ignores the body, and a 302 counts as unavailable, like 429 and 503.
    const Case cases[] = {
        {401, R"({"error":"bad token"})", ListenbrainzError::Kind::TokenRejected, "ListenBrainz rejected the token"},
        {429, R"({"error":"slow down"})", ListenbrainzError::Kind::Unavailable, "ListenBrainz unavailable (429): slow down"},
        {400, R"({"error":"x"})", ListenbrainzError::Kind::Refused, "ListenBrainz refused the listen (400): x"},
        {400, R"({"code":400})", ListenbrainzError::Kind::Refused, R"(ListenBrainz refused the listen (400): {"code":400})"},
        {400, R"({"error":"x"},)", ListenbrainzError::Kind::Refused, R"(ListenBrainz refused the listen (400): {"error":"x"},)"},
        {400, R"({"error":5})", ListenbrainzError::Kind::Refused, R"(ListenBrainz refused the listen (400): {"error":5})"},
        {400, R"(["x"])", ListenbrainzError::Kind::Refused, "ListenBrainz refused the listen (400): x"},
        {400, "", ListenbrainzError::Kind::Refused, "ListenBrainz refused the listen (400): "},
        {302, "moved", ListenbrainzError::Kind::Unavailable, "ListenBrainz unavailable (302): moved"},
        {503, "<html>down</html>", ListenbrainzError::Kind::Unavailable, "ListenBrainz unavailable (503): <html>down</html>"},
    };
    for (const auto& c : cases) {
        const auto error = listenbrainz::error_from_status(c.status, c.body);
        EXPECT_EQ(error.kind, c.kind) << c.body;
        EXPECT_EQ(error.display(), c.text);
    }
    // The array form is positional with a single field, so a second element makes decoding fail,
    // while ["x"] in the table above decodes.
    EXPECT_FALSE(ErrorBody::from_json(R"(["x","y"])").has_value());
}

TEST_F(ListenbrainzClientTest, ListenbrainzSubmitsWithTheTokenHeaderAndChecksTokens) {
    // The peer hands out each path's answers in list order, so the three submissions and six token
    // checks below must stay in this sequence.
    peer.plan(R"({"POST /1/submit-listens": [{"json": {"status": "ok"}}, {"status": 401, "json": {"error": "Invalid token"}},
                                             {"status": 400, "size": 2097153}],
                  "GET /1/validate-token": [{"json": {"valid": true, "user_name": "rob", "code": 200}},
                                            {"status": 401, "body": ""}, {"json": {"valid": false}}, {"json": {}},
                                            {"json": {"valid": null}}, {"size": 2097153}]})");
    const ListenSubmission listen{"Jónsi & Alex", {"Jónsi", "Alex Somers"}, "Happiness", " Riceboy Sleeps ", 268000, 4,
                                  1'700'000'000};
    ASSERT_TRUE(listenbrainz.submit_listens(kToken, ListenType::Single, listen).has_value());
    // Taken before the next submissions, which would otherwise become the last request.
    const auto sent = last_request();
    EXPECT_EQ(*sent["target"].if_string(), "/1/submit-listens");
    EXPECT_EQ(*sent["headers"]["authorization"].if_string(), "Token TOKEN-5f7c1d");
    EXPECT_EQ(*sent["headers"]["user-agent"].if_string(), "Larkspin/2.4.0");
    EXPECT_EQ(*sent["headers"]["content-type"].if_string(), "application/json");
    EXPECT_EQ(*sent["body"].if_string(), test::metadata_fixture("listenbrainz_single.json"));

    EXPECT_EQ(listenbrainz.submit_listens(kToken, ListenType::Single, listen).error().kind,
              ListenbrainzError::Kind::TokenRejected);
    // An oversized error body leaves the message empty.
    EXPECT_EQ(listenbrainz.submit_listens(kToken, ListenType::Single, listen).error().display(),
              "ListenBrainz refused the listen (400): ");

    EXPECT_EQ(listenbrainz.validate_token(kToken).value(), "rob");
    EXPECT_EQ(listenbrainz.validate_token(kToken).value(), std::nullopt);  // 401: not valid, no error
    EXPECT_EQ(listenbrainz.validate_token(kToken).value(), std::nullopt);
    // An object without "valid" decodes as false, which gives the same empty result as an explicit
    // false.
    EXPECT_EQ(listenbrainz.validate_token(kToken).value(), std::nullopt);
    // An explicit null is not treated like an absent field: it is a decode error.
    auto null_valid = listenbrainz.validate_token(kToken);
    ASSERT_FALSE(null_valid.has_value());
    EXPECT_EQ(null_valid.error().kind, ListenbrainzError::Kind::Decode);
    // The planned body is 2097153 bytes, one over the limit. Unlike the oversized 400 answer to a
    // submission, this one was a success, so the size itself becomes the error.
    EXPECT_EQ(listenbrainz.validate_token(kToken).error().display(), "ListenBrainz's answer exceeds 2097152 bytes");
    EXPECT_EQ(*last_request()["target"].if_string(), "/1/validate-token");
}

TEST_F(ListenbrainzClientTest, ListenbrainzKeepsTheTokenOutOfTextsAndOfflineSendsNothing) {
    ListenbrainzClient offline{ListenbrainzConfig{peer.base() + "/1", std::chrono::seconds(5), [] { return true; }}};
    // The base address is that of the running peer, so a request slipping past the offline check
    // would show up in the count.
    EXPECT_EQ(offline.validate_token(kToken).error().display(), "offline mode is enabled");
    EXPECT_EQ(peer.request_count(), 0u);
    // The token is put into the address on purpose: a network error that quoted its URL would then
    // fail the search for the token below.
    ListenbrainzClient unreachable{ListenbrainzConfig{"http://127.0.0.1:1/1?token=" + std::string(kToken),
                                                      std::chrono::seconds(5), {}}};
    const std::string text = unreachable.validate_token(kToken).error().display();
    EXPECT_TRUE(text.starts_with("network: ")) << text;
    EXPECT_EQ(text.find(kToken), std::string::npos) << text;
}

TEST(ListenbrainzRecords, TokenCheckAnswers) {
    // In array form both positions must be present, so [true] fails although {} decodes with valid
    // as false.
    EXPECT_TRUE(ValidateTokenResponse::from_json(R"([true, "rob"])")->valid);
    EXPECT_FALSE(ValidateTokenResponse::from_json("[true]").has_value());
    EXPECT_FALSE(ValidateTokenResponse::from_json("[]").has_value());
    EXPECT_FALSE(ValidateTokenResponse::from_json("{}")->valid);
    EXPECT_FALSE(ValidateTokenResponse::from_json(R"({"valid": null})").has_value());
}

}  // namespace
}  // namespace larkspin::metadata
