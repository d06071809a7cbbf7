// The TheAudioDB client against a loopback stand-in: the golden request, the
// biography and backdrop choice, failures, and the answer records.
#include "core/metadata/theaudiodb_client.hpp"

#include <gtest/gtest.h>

#include "support/metadata_peer.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::metadata {
namespace {

// Declaration order matters here: members are built from top to bottom, and the peer needs the
// directory's path while the client needs the peer's address. They are destroyed in reverse, so
// the client goes before the peer it talks to.
class TheAudioDbClientTest : public ::testing::Test {
protected:
    test::TempDir dir;
    test::MetadataPeer peer{dir.path()};
    TheAudioDbClient theaudiodb{TheAudioDbConfig{peer.base() + "/api/v1/json", "123", std::chrono::seconds(5), {}}};
};

TEST_F(TheAudioDbClientTest, TheAudioDbLooksUpByNameAndPicksBiographiesAndBackdrops) {
    // The six answers are served in order, one for each artist_info call below, so adding or
    // moving a call shifts what the later ones get. The last is 2097153 bytes, one more than the
    // 2097152 the client accepts.
    peer.plan(R"({"/api/v1/json/123/search.php": [{"fixture": "theaudiodb_search.json"}, {"json": {"artists": null}},
                                                  {"json": {}}, {"status": 500, "size": 10},
                                                  {"json": {"artists": [{"strArtist": 12}]}}, {"size": 2097153}]})");
    auto found = theaudiodb.artist_info("Coldplay & Friends");
    ASSERT_TRUE(found.has_value()) << found.error().display();
    ASSERT_TRUE(found->has_value());
    ASSERT_EQ((*found)->size(), 1u);
    const TheAudioDbArtist& artist = (**found)[0];
    EXPECT_EQ(artist.biography("fr"), "Coldplay est un groupe de rock britannique.");
    const std::string english = "Coldplay are a British rock band formed in London in 1996.";
    // The language code is matched as written: "FR" and "fra" miss the French text that "fr" finds
    // and get the English one.
    for (const auto language : {"en", "FR", "fra", "de", "ja", "jp", ""}) EXPECT_EQ(artist.biography(language), english) << language;
    EXPECT_EQ(artist.fanart_urls(), (std::vector<std::string>{"https://r2.theaudiodb.com/images/media/artist/fanart/2.jpg",
                                                              "https://r2.theaudiodb.com/images/media/artist/fanart/4.jpg"}));
    // With no English text either, the fallback ends in nullopt.
    EXPECT_EQ(theaudiodb::ArtistPayload{}.biography("en"), std::nullopt);

    // A null list and a missing one both count as a successful lookup that found nothing, which a
    // caller can tell from the failures after them.
    EXPECT_EQ(theaudiodb.artist_info("x").value(), std::nullopt);
    EXPECT_EQ(theaudiodb.artist_info("x").value(), std::nullopt);
    EXPECT_EQ(theaudiodb.artist_info("x").error().display(), "the provider answered HTTP 500");
    EXPECT_EQ(theaudiodb.artist_info("x").error().kind, ProviderError::Kind::Decode);
    EXPECT_EQ(theaudiodb.artist_info("x").error().display(), "the answer exceeds 2097152 bytes");
    // The name is form-encoded: a space becomes + and & becomes %26. A bare & would end the s
    // parameter and cut the name short.
    EXPECT_EQ(peer.request_lines()[0], "GET /api/v1/json/123/search.php?s=Coldplay+%26+Friends");
    EXPECT_EQ(*peer.requests()[0]["headers"]["user-agent"].if_string(), "Larkspin/0.1");
}

TEST_F(TheAudioDbClientTest, TheAudioDbKeyNeverReachesATextAndOfflineSendsNothing) {
    // The last config member is asked whether the program is offline; here it says yes, and the
    // call fails before anything reaches the peer.
    TheAudioDbClient offline{TheAudioDbConfig{peer.base() + "/api/v1/json", "123", std::chrono::seconds(5), [] { return true; }}};
    EXPECT_EQ(offline.artist_info("x").error().kind, ProviderError::Kind::Offline);
    EXPECT_EQ(peer.request_count(), 0u);
    // The key is part of the request's path, so an error text that quoted the URL would show it. A
    // distinctive key gives the search below something it can find.
    TheAudioDbClient unreachable{TheAudioDbConfig{"http://127.0.0.1:1/api/v1/json", "PRIVATEKEY9", std::chrono::seconds(5), {}}};
    const std::string text = unreachable.artist_info("x").error().display();
    EXPECT_TRUE(text.starts_with("request failed: ")) << text;
    EXPECT_EQ(text.find("PRIVATEKEY9"), std::string::npos) << text;
}

// The key comes from the settings: escaped as one path segment, it cannot point
// the request at another path or add a query.
TEST_F(TheAudioDbClientTest, TheAudioDbKeyStaysOnePathSegment) {
    // The plan uses the escaped path: / becomes %2F, ? becomes %3F and = becomes %3D, while the
    // dots stay.
    peer.plan(R"({"/api/v1/json/a%2F..%2Fb%3Fs%3Dz/search.php": [{"json": {"artists": null}}]})");
    TheAudioDbClient odd{TheAudioDbConfig{peer.base() + "/api/v1/json", "a/../b?s=z", std::chrono::seconds(5), {}}};
    auto found = odd.artist_info("x");
    ASSERT_TRUE(found.has_value()) << found.error().display();
    EXPECT_EQ(peer.request_lines(), std::vector<std::string>{"GET /api/v1/json/a%2F..%2Fb%3Fs%3Dz/search.php?s=x"});
}

TEST(TheAudioDbRecords, NullListsArraysAndWrongTypes) {
    EXPECT_FALSE(theaudiodb::parse_search_response(R"({"artists": null})")->artists.has_value());
    EXPECT_FALSE(theaudiodb::parse_search_response("{}")->artists.has_value());
    auto wrong = theaudiodb::parse_search_response(R"({"artists": {}})");
    ASSERT_FALSE(wrong.has_value());
    EXPECT_NE(wrong.error().find("a sequence"), std::string::npos) << wrong.error();
    EXPECT_FALSE(theaudiodb::parse_search_response(R"({"artists": [{"strArtist": 12}]})").has_value());
    auto short_array = theaudiodb::parse_search_response(R"({"artists": [["A"]]})");
    ASSERT_FALSE(short_array.has_value());
    EXPECT_NE(short_array.error().find("struct ArtistPayload with 15 elements"), std::string::npos) << short_array.error();
    // The byte 0xFF cannot occur in UTF-8, so the body is refused. It needs an ordinary literal,
    // since a raw string would keep \xff as four characters.
    EXPECT_FALSE(theaudiodb::parse_search_response("{\"artists\": [{\"strArtist\": \"\xff\"}]}").has_value());
}

}  // namespace
}  // namespace larkspin::metadata
