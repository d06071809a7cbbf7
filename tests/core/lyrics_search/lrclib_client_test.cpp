// The LRCLIB client against a loopback stand-in: the query order, the 4 MiB
// cap, what the back-off gate records, and the answer record.
#include "core/lyrics_search/lrclib_client.hpp"

#include <gtest/gtest.h>

#include "support/metadata_peer.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::lyrics_search {
namespace {

// Sends real lookups to a local server and checks both ends: the value the client returns and the
// request lines the server recorded. The result has two levels, where the outer one fails with a
// typed error and the inner one is empty when the service knows no such track. lrclib_outcome then
// reduces that result to what the back-off gate is told. Planned answers are used up in order, so
// the calls in the first test must keep the order of its plan.
class LrclibClientTest : public ::testing::Test {
protected:
    // The order of the three members matters: the peer is built from the directory's path, and the
    // client from the peer's address.
    test::TempDir dir;
    test::MetadataPeer peer{dir.path()};
    // The empty last field is the offline check; the offline client further down passes a callable
    // there.
    LrclibClient lrclib{LrclibConfig{peer.base() + "/api/get", std::chrono::seconds(5), std::chrono::seconds(5), {}}};
};

TEST_F(LrclibClientTest, LrclibAsksInItsQueryOrderAndReadsUnderFourMebibytes) {
    // One entry for each get call below, in the same order.
    peer.plan(R"({"/api/get": [{"json": {"id": 1, "instrumental": false, "plainLyrics": "la la", "syncedLyrics": null}},
                               {"status": 404, "json": {"code": 404, "name": "TrackNotFound"}},
                               {"status": 500, "body": "oops"},
                               {"fixture": "not_json.html"},
                               {"size": 4194304},
                               {"size": 4194305, "chunked": true},
                               {"json": {}}]})");
    auto found = lrclib.get("Sigur Rós", "Hoppípolla", "Takk...", 268);
    ASSERT_TRUE(found.has_value()) << found.error().display();
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ(**found, (LrclibResponse{false, "la la", std::nullopt}));
    EXPECT_EQ(lrclib_outcome(found), LrclibOutcome(LrclibAnswer::Found));

    // A 404 is an answer, not a failure: the outer level holds a value and the inner one is empty.
    // The empty album is left out of the query, while a duration of 0 is still sent.
    auto none = lrclib.get("Nobody", "Nothing", std::string_view(""), 0);
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());
    EXPECT_EQ(lrclib_outcome(none), LrclibOutcome(LrclibAnswer::NoLyrics));

    // An album of one space is not empty, so it is sent, as "album_name=+".
    auto failed = lrclib.get("a", "b", std::string_view(" "), 1);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().kind, HttpFailureKind::ErrorStatus);
    EXPECT_EQ(failed.error().display(), "HTTP status server error (500 Internal Server Error)");

    auto html = lrclib.get("a", "b", std::nullopt, 1);
    ASSERT_FALSE(html.has_value());
    EXPECT_EQ(html.error().kind, HttpFailureKind::Decode);

    // Exactly the cap is read (and is no LRCLIB answer); one byte more is refused.
    auto at_cap = lrclib.get("a", "b", std::nullopt, 1);
    ASSERT_FALSE(at_cap.has_value());
    EXPECT_EQ(at_cap.error().kind, HttpFailureKind::Decode);
    auto over_cap = lrclib.get("a", "b", std::nullopt, 1);
    ASSERT_FALSE(over_cap.has_value());
    EXPECT_EQ(over_cap.error().kind, HttpFailureKind::Body);
    EXPECT_EQ(over_cap.error().display(), "the answer exceeds 4194304 bytes");

    // An empty object is a record whose fields are all absent, which differs from the 404's
    // missing record.
    auto empty = lrclib.get("a", "b", std::nullopt, 1);
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(**empty, LrclibResponse{});

    const auto lines = peer.request_lines();
    // Guards the indexing below, which would otherwise read past the end.
    ASSERT_GE(lines.size(), 3u);
    // Spaces become "+" and other bytes are escaped one by one, so "ó" turns into %C3%B3. The
    // optional album comes last.
    EXPECT_EQ(lines[0], "GET /api/get?artist_name=Sigur+R%C3%B3s&track_name=Hopp%C3%ADpolla&duration=268&album_name=Takk...");
    EXPECT_EQ(lines[1], "GET /api/get?artist_name=Nobody&track_name=Nothing&duration=0");
    EXPECT_EQ(lines[2], "GET /api/get?artist_name=a&track_name=b&duration=1&album_name=+");
    EXPECT_EQ(*peer.requests()[0]["headers"]["user-agent"].if_string(), lrclib_user_agent());
    EXPECT_TRUE(lrclib_user_agent().starts_with("Larkspin/0.1 (http"));

    // With the offline check returning true the call fails before anything is sent, so the peer's
    // count stays put. The outcome is empty: the refusal counts neither as an answer nor as an
    // unreachable service.
    LrclibClient offline{LrclibConfig{peer.base() + "/api/get", std::chrono::seconds(5), std::chrono::seconds(5),
                                      [] { return true; }}};
    const auto before = peer.request_count();
    auto refused = offline.get("a", "b", std::nullopt, 1);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().display(), "offline mode is enabled");
    EXPECT_EQ(lrclib_outcome(refused), std::nullopt);
    EXPECT_EQ(peer.request_count(), before);
}

TEST_F(LrclibClientTest, LrclibUnreachableCountsAsAConnectFailure) {
    // Nothing is expected to listen on port 1, so the connection itself fails.
    LrclibClient unreachable{LrclibConfig{"http://127.0.0.1:1/api/get", std::chrono::seconds(5), std::chrono::seconds(5), {}}};
    auto result = unreachable.get("Secret Artist", "b", std::nullopt, 1);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, HttpFailureKind::Connect);
    // The artist is part of the query, so finding it here would mean the error text shows the
    // address.
    EXPECT_EQ(result.error().display().find("Secret"), std::string::npos) << result.error().display();
}

TEST(LrclibRecords, ArrayFormsNeedAllThreePositions) {
    // Positions are instrumental, plain, synced. Each may be null, but none may be left off.
    EXPECT_EQ(LrclibResponse::from_json(R"([null, null, "[00:01.00]x"])").value(),
              (LrclibResponse{std::nullopt, std::nullopt, "[00:01.00]x"}));
    auto two = LrclibResponse::from_json("[null, null]");
    ASSERT_FALSE(two.has_value());
    EXPECT_NE(two.error().find("struct LrclibResponse with 3 elements"), std::string::npos) << two.error();
    EXPECT_FALSE(LrclibResponse::from_json(R"({"plainLyrics": 5})").has_value());
    EXPECT_TRUE(LrclibResponse::from_json(R"({"plainlyrics": 5})").has_value());  // not a listed key: skipped
}

}  // namespace
}  // namespace larkspin::lyrics_search
