// Reading Deezer answers: the envelope (error object first, then the payload),
// the page wrapper, the payload records, and what a user and a log see of a
// failure.
#include "core/deezer/records.hpp"

#include <gtest/gtest.h>

#include "core/deezer/best_picture.hpp"
#include "core/deezer/quota.hpp"

namespace larkspin::deezer {
namespace {

using ArtistPage = DeezerSearchResponse<DeezerArtistHit>;
using PlaylistTrackPage = DeezerSearchResponse<DeezerPlaylistTrack>;

// The one text for well-formed JSON that fits neither the error shape nor the payload, whichever
// member was at fault. Syntax failures such as trailing characters or an early end carry their own
// text, so the cases below can tell the two apart.
constexpr std::string_view kNoVariant = "data did not match any variant of untagged enum DeezerReply";

// Null for a failed parse as well as for an error answer, so a test that must know which one it
// got also checks has_value(). The pointer leads into the reply: a temporary reply may only be
// used within the same expression.
template <class Payload>
const Payload* payload_of(const tl::expected<DeezerReply<Payload>, std::string>& reply) {
    return reply ? std::get_if<Payload>(&*reply) : nullptr;
}
template <class Payload>
const DeezerApiError* error_of(const tl::expected<DeezerReply<Payload>, std::string>& reply) {
    // Dereferencing an expected that holds an error is undefined, so the failed parse has to leave
    // first.
    if (!reply) return nullptr;
    const auto* e = std::get_if<DeezerReplyError>(&*reply);
    return e ? &e->error : nullptr;
}

TEST(DeezerEnvelope, TheErrorShapeWinsWheneverErrorReadsAsAnApiError) {
    auto full = parse_search_reply(R"({"error":{"type":"X","message":"m","code":800}})");
    ASSERT_NE(error_of(full), nullptr);
    EXPECT_EQ(*error_of(full), (DeezerApiError{"X", "m", 800}));

    // No member of the error object is required, so an empty one is still an error answer with
    // nothing set.
    auto empty = parse_search_reply(R"({"error":{}})");
    ASSERT_NE(error_of(empty), nullptr);
    EXPECT_EQ(*error_of(empty), DeezerApiError{});

    // The error is tried first: a valid "data" beside it does not turn the answer into a page.
    auto both = parse_search_reply(R"({"error":{"code":4},"data":[]})");
    ASSERT_NE(error_of(both), nullptr);
    EXPECT_EQ(error_of(both)->code, 4);

    // An "error" that is no error object leaves the payload to be tried.
    auto text_error = parse_search_reply(R"({"error":"x","data":[]})");
    ASSERT_NE(payload_of(text_error), nullptr);
    EXPECT_TRUE(payload_of(text_error)->data.empty());

    // A code in quotes makes the error object unreadable, and with no "data" to fall back on the
    // whole reply fails.
    auto quoted_code = parse_search_reply(R"({"error":{"code":"4"}})");
    ASSERT_FALSE(quoted_code.has_value());
    EXPECT_EQ(quoted_code.error(), kNoVariant);
}

TEST(DeezerEnvelope, PagesTheirArrayFormAndTheTextAfterTheValue) {
    struct Case {
        std::string_view text;
        bool ok;
        std::optional<std::string> next;
        std::string_view error_part;
    };
    // Whitespace may follow the value, anything else is refused. In the array form members go by
    // position, data and then next: [[], "later"] sets next, [[]] leaves it out, and a third
    // element is refused although the object form accepts a further "total".
    const Case cases[] = {
        {R"({"data":[],"total":0})", true, std::nullopt, {}},
        {"{\"data\":[]}\r\n \t", true, std::nullopt, {}},
        {R"({"data":[]}x)", false, std::nullopt, "trailing characters"},
        {R"({"data":[]} {"data":[]})", false, std::nullopt, "trailing characters"},
        {R"({"total":0})", false, std::nullopt, kNoVariant},
        {R"({"data":null})", false, std::nullopt, kNoVariant},
        {R"([[], "later"])", true, "later", {}},
        {R"([[]])", true, std::nullopt, {}},
        {R"([[], null, 1])", false, std::nullopt, kNoVariant},
        {R"([{"error":{}}])", false, std::nullopt, kNoVariant},  // a top-level array is never an error answer
        {"", false, std::nullopt, "EOF"},
        {"{\"data\":[", false, std::nullopt, "EOF"},
    };
    for (const auto& c : cases) {
        auto reply = parse_search_reply(c.text);
        EXPECT_EQ(payload_of(reply) != nullptr, c.ok) << c.text;
        // EXPECT_EQ above does not stop the test, so the pointer is checked again before it is
        // used.
        if (c.ok && payload_of(reply)) {
            EXPECT_EQ(payload_of(reply)->next, c.next) << c.text;
        }
        if (!c.ok) {
            // error() may only be read when there is no value, so this one has to be an ASSERT; it
            // ends the whole test, later cases included.
            ASSERT_FALSE(reply.has_value()) << c.text;
            // Only a part is matched, which leaves any position given in the message free to
            // change.
            EXPECT_NE(reply.error().find(c.error_part), std::string::npos) << c.text << " -> " << reply.error();
        }
    }
}

TEST(DeezerRecords, RequiredAndOptionalMembersAndIntegers) {
    struct Case {
        std::string_view text;
        bool ok;
    };
    // An id must be a JSON integer that fits 64 signed bits: 12.0 and "12" are refused, and
    // 9223372036854775808 is one past the largest. A repeated key fails the record. The array form
    // needs all eight elements, even those the object form may leave out.
    const Case artists[] = {
        {R"({"id":1,"name":"A"})", true},
        {R"({"id":1,"name":"A","nb_fan":null,"link":"x","type":"artist"})", true},
        {R"({"id":-1,"name":"A"})", true},
        {R"({"id":1})", false},
        {R"({"id":12.0,"name":"A"})", false},
        {R"({"id":"12","name":"A"})", false},
        {R"({"id":9223372036854775808,"name":"A"})", false},
        {R"({"id":1,"name":null})", false},
        {R"({"id":1,"id":2,"name":"A"})", false},
        {R"([1,"A",null,null,null,null,null,null])", true},
        {R"([1,"A"])", false},
    };
    for (const auto& c : artists) EXPECT_EQ(payload_of(parse_artist_reply(c.text)) != nullptr, c.ok) << c.text;

    // A null optional member and a missing one read the same, so the record equals one with just
    // id and name.
    auto bare = parse_artist_reply(R"({"id":1,"name":"A","nb_fan":null})");
    ASSERT_NE(payload_of(bare), nullptr);
    EXPECT_EQ(*payload_of(bare), (DeezerArtistHit{1, "A", {}, {}, {}, {}, {}, {}}));

    // A null artist is no artist, but an artist object without its name fails the whole album
    // instead of being dropped.
    auto no_artist = parse_album_reply(R"({"id":2,"title":"T","artist":null})");
    ASSERT_NE(payload_of(no_artist), nullptr);
    EXPECT_FALSE(payload_of(no_artist)->artist.has_value());
    EXPECT_FALSE(parse_album_reply(R"({"id":2,"title":"T","artist":{"id":3}})").has_value());

    // An empty album object is accepted and gives an album with nothing set.
    auto empty_album = parse_playlist_tracks_reply(R"({"data":[{"id":5,"title":"S","album":{}}]})");
    ASSERT_NE(payload_of(empty_album), nullptr);
    ASSERT_EQ(payload_of(empty_album)->data.size(), 1u);
    EXPECT_EQ(payload_of(empty_album)->data[0].album, DeezerPlaylistAlbum{});

    // The array form is no looser about types: a quoted id is refused there too.
    EXPECT_FALSE(parse_playlist_reply(R"(["7","x"])").has_value());
    auto array_playlist = parse_playlist_reply(R"([7,"x",null])");
    ASSERT_NE(payload_of(array_playlist), nullptr);
    EXPECT_EQ(*payload_of(array_playlist), (DeezerPlaylist{7, "x", std::nullopt}));

    // One bad item fails the whole page.
    auto third_bad = parse_album_search_reply(R"({"data":[{"id":1,"title":"a"},{"id":2,"title":"b"},{"id":3}]})");
    ASSERT_FALSE(third_bad.has_value());
    EXPECT_EQ(third_bad.error(), kNoVariant);

    // The three numbers differ, so a mix-up of duration, track position and disk number would
    // show.
    auto tracks = parse_album_tracks_reply(
        R"({"data":[{"id":9,"title":"t","duration":200,"track_position":3,"disk_number":1,"artist":{"name":"N"}}]})");
    ASSERT_NE(payload_of(tracks), nullptr);
    EXPECT_EQ(payload_of(tracks)->data[0], (DeezerAlbumTrack{9, "t", 200, 3, 1, DeezerAlbumArtist{"N"}}));
}

TEST(DeezerPictures, TheLargestRealPictureIsChosen) {
    // The 1000 picture has an empty path segment and counts as a placeholder, so the next smaller
    // one, 500, is taken.
    DeezerArtistHit hit{1, "A", "s", "m", "https://x/images/artist/abc/500.jpg", "https://x/images/artist//1000.jpg", {}, {}};
    EXPECT_EQ(best_picture_url(hit), "https://x/images/artist/abc/500.jpg");
    const std::string placeholder = "https://x/images/artist/d41d8cd98f00b204e9800998ecf8427e/1.jpg";
    DeezerArtistHit none{1, "A", placeholder, placeholder, "https://x/artist//2.jpg", placeholder, {}, {}};
    EXPECT_EQ(best_picture_url(none), std::nullopt);
    // With the larger sizes unset the choice falls back to the smallest, and the text need not
    // look like an address.
    EXPECT_EQ(best_picture_url(DeezerArtistHit{1, "A", "small", {}, {}, {}, {}, {}}), "small");
}

TEST(DeezerErrorForms, QuotaDisplayAndDiagnosticForms) {
    // Either sign is enough: code 4 with an unrelated message, or a message naming the quota with
    // no code.
    EXPECT_TRUE(is_quota_error(DeezerApiError{"Exception", "x", 4}));
    EXPECT_TRUE(is_quota_error(DeezerApiError{std::nullopt, "QUOTA reached", std::nullopt}));
    EXPECT_FALSE(is_quota_error(DeezerApiError{std::nullopt, "no data", 800}));
    EXPECT_FALSE(is_quota_error(DeezerApiError{}));

    struct Case {
        DeezerError error;
        std::string display;
        std::string diagnostic;
    };
    // Quotes and line breaks stay as they are in the display text but are escaped in the
    // diagnostic one, which keeps it on one line. Unset members show as none without quotes,
    // unlike a text that says "none". The raw strings need the d delimiter because the 404 text
    // contains a parenthesis followed by a quote, which would end a plain one.
    const Case cases[] = {
        {{DeezerError::Http{"HTTP status client error (404 Not Found)"}},
         "deezer request failed: HTTP status client error (404 Not Found)",
         R"d(Http("HTTP status client error (404 Not Found)"))d"},
        {{DeezerError::Api{{"Exception", "say \"hi\"\n", 4}}}, "deezer refused the request: say \"hi\"\n (code 4)",
         R"d(Api(DeezerApiError { kind: "Exception", message: "say \"hi\"\n", code: 4 }))d"},
        {{DeezerError::Api{{std::nullopt, "no data", std::nullopt}}}, "deezer refused the request: no data",
         R"d(Api(DeezerApiError { kind: none, message: "no data", code: none }))d"},
        {{DeezerError::Api{{}}}, "deezer refused the request: no reason given",
         "Api(DeezerApiError { kind: none, message: none, code: none })"},
        {{DeezerError::RateLimited{}}, "deezer rate-limited the request (HTTP 429)", "RateLimited"},
        {{DeezerError::TooLarge{2097152}}, "deezer's answer exceeds 2097152 bytes", "TooLarge { limit: 2097152 }"},
        {{DeezerError::Decode{"trailing characters at line 1 column 12"}},
         "deezer's answer is not the expected JSON: trailing characters at line 1 column 12",
         R"d(Decode("trailing characters at line 1 column 12"))d"},
        {{DeezerError::Offline{}}, "offline mode is enabled", "Offline"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_string(c.error), c.display);
        EXPECT_EQ(diagnostic(c.error), c.diagnostic);
    }
}

}  // namespace
}  // namespace larkspin::deezer
