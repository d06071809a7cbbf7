// The Deezer client against a loopback stand-in of the API: request lines,
// payloads from hand-written answers, and every failure kind with its text.
#include "core/metadata/deezer_client.hpp"

#include <gtest/gtest.h>

#include "core/deezer/best_picture.hpp"
#include "core/deezer/quota.hpp"
#include "support/metadata_peer.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::metadata {
namespace {

using deezer::DeezerError;

// Members are built in declaration order: the directory exists before the peer takes its path, and
// the peer has its address before the client reads base(). Reordering them would hand a later
// object an unbuilt one.
class DeezerClientTest : public ::testing::Test {
protected:
    test::TempDir dir;
    test::MetadataPeer peer{dir.path()};
    // The base ends in a slash here and in no slash in the offline test below; the golden lines
    // show that a path still gets exactly one. The empty third field is the offline check, and
    // leaving it empty means the client may send.
    DeezerClient deezer{DeezerConfig{peer.base() + "/", std::chrono::seconds(5), {}}};
};

TEST_F(DeezerClientTest, SearchesAndLookupsSendTheirGoldenRequests) {
    peer.plan(R"({"/search/artist": [{"fixture": "deezer_search_artist.json"}],
                  "/search/track": [{"fixture": "deezer_search_track.json"}],
                  "/search/album": [{"json": {"data": []}}],
                  "/album/302127": [{"fixture": "deezer_album.json"}],
                  "/artist/115": [{"json": {"id": 115, "name": "AC/DC"}}]})");

    auto artists = deezer.search_artist("AC/DC & Friends");
    ASSERT_TRUE(artists.has_value()) << deezer::to_string(artists.error());
    ASSERT_EQ(artists->data.size(), 2u);
    EXPECT_EQ(artists->data[0].nb_fan, 7408093);
    // The link to the next page is only carried along as text. Nothing follows it: the golden list
    // below holds a single artist search.
    EXPECT_EQ(artists->next, "https://api.deezer.com/search/artist?q=AC%2FDC&index=25");
    EXPECT_EQ(deezer::best_picture_url(artists->data[0]),
              "https://e-cdns-images.dzcdn.net/images/artist/3b9fd4c7b6fa4d9c4ee4e1e52ed0ea8d/"
              "1000x1000-000000-80-0-0.jpg");
    // An artist without a usable picture gives nullopt, not an empty address.
    EXPECT_EQ(deezer::best_picture_url(artists->data[1]), std::nullopt);

    auto tracks = deezer.search_track("harder better");
    ASSERT_TRUE(tracks.has_value());
    ASSERT_EQ(tracks->data.size(), 1u);
    ASSERT_TRUE(tracks->data[0].album.has_value());
    EXPECT_EQ(tracks->data[0].album->cover_xl, "https://e-cdns-images.dzcdn.net/images/cover/2e01/1000x1000.jpg");
    // Each cover size is optional by itself, so one can be missing while another is present.
    EXPECT_EQ(tracks->data[0].album->cover_big, std::nullopt);

    ASSERT_TRUE(deezer.search_album("Daft Punk Discovery").has_value());
    auto album = deezer.get_album(302127);
    ASSERT_TRUE(album.has_value());
    EXPECT_EQ(album->label, "Parlophone (France)");
    EXPECT_EQ(album->artist, deezer::DeezerAlbumArtist{"Daft Punk"});
    ASSERT_TRUE(deezer.get_artist(115).has_value());

    // The query is form-encoded: a space becomes "+", "/" becomes %2F and "&" becomes %26. Left
    // raw, the "&" would end the value of q after "AC/DC ".
    const std::vector<std::string> golden = {
        "GET /search/artist?q=AC%2FDC+%26+Friends",
        "GET /search/track?q=harder+better",
        "GET /search/album?q=Daft+Punk+Discovery",
        "GET /album/302127",
        "GET /artist/115",
    };
    // Comparing the whole list also catches an extra, missing or reordered request.
    EXPECT_EQ(peer.request_lines(), golden);
    for (const auto& request : peer.requests()) {
        EXPECT_EQ(*request["headers"]["user-agent"].if_string(), "Larkspin/0.1");
        // if_string answers nullptr for a header that was not sent, so this proves that the header
        // is absent, not merely empty.
        EXPECT_EQ(request["headers"]["authorization"].if_string(), nullptr);
    }
}

TEST_F(DeezerClientTest, EveryFailureHasItsKindAndText) {
    // The last colon is the one before the port; the first belongs to "http:". The redirect row
    // needs the peer's own port, so that it differs from the peer's origin in the host name alone.
    const std::string port = peer.base().substr(peer.base().rfind(':') + 1);
    struct Case {
        std::string answer;
        std::size_t kind;  // index into DeezerError's variant: Http, Api, RateLimited, TooLarge, Decode
        std::string text;
        // Only rows that must count as a quota refusal set this.
        bool quota = false;
    };
    // A failed status wins over the body: the quota fixture under 429 is kind 2 and no quota
    // error, while the same fixture under 200 is kind 1 and is one. A message holding "QUOTA"
    // without a code counts too, in any case of letters. In the row with two objects the first
    // takes 11 characters and the space is the 12th, so the complaint falls on column 13.
    const Case cases[] = {
        {R"({"status": 429, "fixture": "deezer_error_quota.json"})", 2, "deezer rate-limited the request (HTTP 429)"},
        {R"({"status": 404, "fixture": "deezer_error_no_data.json"})", 0,
         "deezer request failed: HTTP status client error (404 Not Found)"},
        {R"({"status": 503, "headers": [["Retry-After", "1"]], "body": "busy"})", 0,
         "deezer request failed: HTTP status server error (503 Service Unavailable)"},
        {R"({"fixture": "deezer_error_quota.json"})", 1, "deezer refused the request: Quota limit exceeded (code 4)", true},
        {R"({"fixture": "deezer_error_no_data.json"})", 1, "deezer refused the request: no data (code 800)"},
        {R"({"json": {"error": {"message": "Over QUOTA"}}})", 1, "deezer refused the request: Over QUOTA", true},
        {R"({"json": {"error": {}}})", 1, "deezer refused the request: no reason given"},
        {R"({"size": 2097153})", 3, "deezer's answer exceeds 2097152 bytes"},
        {R"({"size": 2097153, "chunked": true})", 3, "deezer's answer exceeds 2097152 bytes"},
        {R"({"body": "{\"data\":[]} {\"data\":[]}"})", 4,
         "deezer's answer is not the expected JSON: trailing characters at line 1 column 13"},
        {R"({"fixture": "not_json.html"})", 4, "deezer's answer is not the expected JSON: expected value at line 1 column 1"},
        {R"({"fixture": "error.xml"})", 4, "deezer's answer is not the expected JSON: expected value at line 1 column 1"},
        {R"({"json": {"total": 0}})", 4,
         "deezer's answer is not the expected JSON: data did not match any variant of untagged enum DeezerReply"},
        // A redirect to another host is not followed; its body is no Deezer answer.
        {R"({"status": 302, "headers": [["Location", "http://localhost:)" + port + R"(/search/artist"]], "body": "moved"})",
         4, "deezer's answer is not the expected JSON: expected value at line 1 column 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        peer.plan(R"({"/search/artist": [)" + c.answer + "]}");
        // All rows share one peer, so the count is measured from a baseline.
        const auto before = peer.request_count();
        auto reply = deezer.search_artist("x");
        ASSERT_FALSE(reply.has_value());
        // The numbers follow the order of the variant's alternatives; reordering those means
        // renumbering the rows.
        EXPECT_EQ(reply.error().value.index(), c.kind);
        EXPECT_EQ(deezer::to_string(reply.error()), c.text);
        EXPECT_EQ(deezer::is_quota_error(reply.error()), c.quota);
        // Never retried, never followed across origins.
        EXPECT_EQ(peer.request_count(), before + 1);
    }
}

TEST_F(DeezerClientTest, OfflineAndUnreachableServicesSendNothingRevealing) {
    // This peer is reachable, so the zero count below can only come from the offline check, which
    // has to run before anything is sent.
    DeezerClient offline{DeezerConfig{peer.base(), std::chrono::seconds(5), [] { return true; }}};
    auto refused = offline.search_artist("x");
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(std::holds_alternative<DeezerError::Offline>(refused.error().value));
    EXPECT_EQ(deezer::to_string(refused.error()), "offline mode is enabled");
    EXPECT_EQ(peer.request_count(), 0u);

    // Relies on nothing listening on port 1 of the loopback address, so that the connection fails.
    DeezerClient unreachable{DeezerConfig{"http://127.0.0.1:1", std::chrono::seconds(5), {}}};
    auto failed = unreachable.search_artist("secret words");
    ASSERT_FALSE(failed.has_value());
    const std::string text = deezer::to_string(failed.error());
    EXPECT_TRUE(text.starts_with("deezer request failed: ")) << text;
    // Once encoded, the phrase would read "secret+words". Looking for one word finds a leak in
    // either form.
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    EXPECT_EQ(text.find("/search"), std::string::npos) << text;
    // The transport names the server it could not reach; that is the address too.
    EXPECT_EQ(text.find("127.0.0.1"), std::string::npos) << text;
}

}  // namespace
}  // namespace larkspin::metadata
