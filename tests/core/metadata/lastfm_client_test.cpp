// The Last.fm client against a loopback stand-in: golden requests, the
// signature checked against md5sum, the read and signed-call failure tables,
// the answer records and the biography cleaner; no key, secret, password or
// session key in any text.
#include "core/metadata/lastfm_client.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include "core/metadata/lastfm_biography.hpp"
#include "core/metadata/lastfm_pictures.hpp"
#include "core/metadata/lastfm_signature.hpp"
#include "core/wire/codec.hpp"
#include "support/log_capture.hpp"
#include "support/metadata_peer.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::metadata {
namespace {

// These four values are made of letters and digits only, so encoding leaves them unchanged and a
// plain search finds them in a request, a message or the log.
constexpr std::string_view kKey = "APIKEY0123";
constexpr std::string_view kSecret = "SHAREDSECRET";
constexpr std::string_view kSession = "SESSIONKEY42";
constexpr std::string_view kPassword = "hunter2pass";

// The MD5 that the md5sum program gives for `text`.
std::string md5sum_of(const std::string& text, const std::filesystem::path& dir) {
    // The text goes through a file and not the command line, so that no quote or special character
    // in it meets the shell.
    const auto file = dir / "md5_input";
    {
        // Binary mode writes the bytes unchanged; the digest depends on every one of them.
        std::FILE* f = std::fopen(file.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        // Closing flushes the buffer and has to happen before md5sum opens the file.
        std::fclose(f);
    }
    // The quotes keep a path with spaces together as one argument.
    const std::string command = "md5sum '" + file.string() + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    char out[64] = {};
    // The program prints 32 hex digits and then the file name; only the digits are read.
    const std::size_t n = std::fread(out, 1, 32, pipe);
    ::pclose(pipe);
    // If the command printed nothing, n is 0 and the result is empty, which cannot equal a real
    // digest.
    return std::string(out, n);
}

// Returns the value still encoded, the first one if a name repeats, and an empty string if the
// name is absent. Names are compared only at the start of a field, so "sk" is not found inside
// another name. In "a=1&api_sig=ff" the first field ends at 3, the search goes on at 4, and the 2
// characters from position 12 are returned.
std::string form_value(const std::string& body, std::string_view name) {
    const std::string key = std::string(name) + "=";
    for (std::size_t at = 0; at < body.size();) {
        // The last field has no "&" after it; find then gives npos, and the minimum turns that
        // into the end of the body.
        const std::size_t end = std::min(body.find('&', at), body.size());
        if (body.compare(at, key.size(), key) == 0) return body.substr(at + key.size(), end - at - key.size());
        at = end + 1;
    }
    return {};
}

class LastfmClientTest : public ::testing::Test {
protected:
    test::TempDir dir;
    test::MetadataPeer peer{dir.path()};
    // All API methods share this one path. Reads name their method in the query, signed calls in
    // the form.
    LastfmClient lastfm{LastfmConfig{peer.base() + "/2.0/", std::chrono::seconds(5), {}}};

    // Reads the newest request, so it must be called after the call of interest and before the
    // next one. At least one request must have been made.
    std::string last_body() const { return *peer.requests().back()["body"].if_string(); }
};

TEST(LastfmSignature, EqualsMd5sumOfTheSortedParametersAndTheSecret) {
    test::TempDir dir;
    const lastfm::SignedParams params = {{"sk", "S"}, {"method", "track.scrobble"}, {"api_key", "K"}, {"artist", "Sigur Rós"}};
    // Parameters are sorted by name, each name is joined to its value without any separator, and
    // the secret comes last. Values enter as raw UTF-8, not in the encoded form that is sent.
    const std::string expected = md5sum_of("api_keyKartistSigur Rósmethodtrack.scrobbleskS" + std::string(kSecret), dir.path());
    // Checks the helper first: a missing md5sum program would otherwise look like a wrong
    // signature.
    ASSERT_EQ(expected.size(), 32u);
    EXPECT_EQ(lastfm::api_signature(params, kSecret), expected);
    // The order parameters were added in does not matter.
    const lastfm::SignedParams reordered = {{"api_key", "K"}, {"artist", "Sigur Rós"}, {"sk", "S"}, {"method", "track.scrobble"}};
    EXPECT_EQ(lastfm::api_signature(reordered, kSecret), expected);
    // Names compare as bytes: capitals before lower case.
    EXPECT_EQ(lastfm::api_signature({{"trackNumber", "3"}, {"track", "T"}, {"timestamp", "9"}}, "s"),
              md5sum_of("timestamp9trackTtrackNumber3s", dir.path()));
}

TEST_F(LastfmClientTest, ReadsSendTheirGoldenQueriesAndAnswerTheirPayloads) {
    // Both reads go to the same path, so the answers are listed in the order of the calls below.
    peer.plan(R"({"/2.0/": [{"fixture": "lastfm_artist_getinfo.json"}, {"fixture": "lastfm_artist_getsimilar.json"}]})");
    auto info = lastfm.artist_get_info("Sigur Rós", kKey);
    ASSERT_TRUE(info.has_value()) << info.error().display();
    // A successful call can still hold no artist, so both layers are checked before use.
    ASSERT_TRUE(info->has_value());
    EXPECT_EQ((*info)->name, "Sigur Rós");
    ASSERT_TRUE((*info)->bio.has_value());
    // The record keeps the text as received; the markup goes only when clean_wiki_text is called
    // on it.
    EXPECT_EQ(lastfm::clean_wiki_text(*(*info)->bio->summary), "Sigur Rós is an Icelandic post-rock band from Reykjavík.");
    // The cleaner leaves the punctuation around a removed link, hence the lone full stop in the
    // middle.
    EXPECT_EQ(lastfm::clean_wiki_text(*(*info)->bio->content),
              "Sigur Rós is an Icelandic post-rock band. Formed in 1994. . User-contributed text is available under the "
              "Creative Commons By-SA License.");

    auto similar = lastfm.artist_get_similar("Sigur Rós", kKey, 12);
    ASSERT_TRUE(similar.has_value()) << similar.error().display();
    ASSERT_TRUE(similar->has_value());
    ASSERT_EQ((*similar)->size(), 2u);
    EXPECT_EQ((**similar)[0].image.size(), 3u);
    // The score stays text, exactly as received; it has to be converted before any comparison by
    // size.
    EXPECT_EQ((**similar)[1].match, "0.823411");
    // Having no pictures is an empty list, not an error.
    EXPECT_TRUE((**similar)[1].image.empty());

    // Unlike the parameters of a signature, these keep a fixed order that is not sorted: method,
    // artist, key, format, autocorrect, and the limit last where there is one.
    const std::vector<std::string> golden = {
        "GET /2.0/?method=artist.getinfo&artist=Sigur+R%C3%B3s&api_key=APIKEY0123&format=json&autocorrect=1",
        "GET /2.0/?method=artist.getsimilar&artist=Sigur+R%C3%B3s&api_key=APIKEY0123&format=json&autocorrect=1&limit=12",
    };
    EXPECT_EQ(peer.request_lines(), golden);
    EXPECT_EQ(*peer.requests()[0]["headers"]["user-agent"].if_string(), "Larkspin/0.1");
}

TEST_F(LastfmClientTest, ReadFailuresFollowTheErrorCodeThenTheStatus) {
    struct Case {
        std::string answer;
        // Rows that set this leave the kind and the text empty, because the loop moves on before
        // comparing them.
        bool empty_result;  // no error, no artist
        ProviderError::Kind kind;
        std::string text;
    };
    // The size is checked first: an oversized 500 is TooLarge, not Status. Then an error code in
    // the body decides, where 6 means no such artist under 200 as well as 404, and 10 is a refusal
    // whose text gives the code but not the provider's message. Without a code a failed status
    // decides, even if the body holds a readable artist. Only under a good status does unreadable
    // text become a decode error.
    const Case cases[] = {
        {R"({"fixture": "lastfm_error_6.json"})", true, {}, {}},
        {R"({"status": 404, "fixture": "lastfm_error_6.json"})", true, {}, {}},
        {R"({"json": {"error": 10, "message": "Invalid API key"}})", false, ProviderError::Kind::Refused,
         "the provider refused the request (code 10)"},
        {R"({"status": 503, "fixture": "not_json.html"})", false, ProviderError::Kind::Status,
         "the provider answered HTTP 503"},
        {R"({"status": 403, "fixture": "error.xml"})", false, ProviderError::Kind::Status, "the provider answered HTTP 403"},
        {R"({"status": 500, "json": {"artist": {"name": "X"}}})", false, ProviderError::Kind::Status,
         "the provider answered HTTP 500"},
        {R"({"fixture": "not_json.html"})", false, ProviderError::Kind::Decode,
         "the answer is not the expected JSON: expected value at line 1 column 1"},
        {R"({"size": 2097153})", false, ProviderError::Kind::TooLarge, "the answer exceeds 2097152 bytes"},
        {R"({"size": 2097153, "chunked": true, "status": 500})", false, ProviderError::Kind::TooLarge,
         "the answer exceeds 2097152 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        peer.plan(R"({"/2.0/": [)" + c.answer + "]}");
        auto info = lastfm.artist_get_info("Nobody", kKey);
        if (c.empty_result) {
            ASSERT_TRUE(info.has_value()) << info.error().display();
            EXPECT_FALSE(info->has_value());
            continue;
        }
        ASSERT_FALSE(info.has_value());
        EXPECT_EQ(info.error().kind, c.kind);
        EXPECT_EQ(info.error().display(), c.text);
    }
}

TEST_F(LastfmClientTest, SignedCallsPostASignedFormAndReadOnlyRefusals) {
    // A plan key may name the HTTP method; with POST in it, these answers serve only posted calls.
    // They are used in order: login, now playing, scrobble, and now playing once more.
    peer.plan(R"({"POST /2.0/": [{"fixture": "lastfm_session.json"}, {"body": "{\"nowplaying\":{}}"},
                                 {"status": 500, "body": "<html>oops</html>"},
                                 {"status": 500, "body": "<html>oops</html>"}]})");
    auto session = lastfm.get_mobile_session("listener", kPassword, kKey, kSecret);
    ASSERT_TRUE(session.has_value()) << session.error().display();
    EXPECT_EQ(session->name, "listener");
    EXPECT_EQ(session->key, "d580d57f32848f5dcf574d1ce18d78b2");
    // Copied now, because the next call makes another request the newest one.
    const std::string login = last_body();
    // The format field is sent but takes no part in the signature; signing it as well would give a
    // different digest.
    const std::string login_sig = md5sum_of(
        "api_key" + std::string(kKey) + "methodauth.getMobileSessionpassword" + std::string(kPassword) +
            "usernamelistener" + std::string(kSecret),
        dir.path());
    EXPECT_EQ(login, "api_key=APIKEY0123&method=auth.getMobileSession&password=hunter2pass&username=listener&api_sig=" +
                         login_sig + "&format=json");

    // In order: artist, title, album, track number and duration. The number 4 shows up in the
    // scrobble form only, the duration 268 in both.
    const LastfmTrack track{"Sigur Rós", "Hoppípolla", std::string("Takk..."), 4, 268};
    ASSERT_TRUE(lastfm.update_now_playing(track, kSession, kKey, kSecret).has_value());
    // The signature is copied out of the body itself, so this compares only the other fields and
    // their order. Its value is checked in the next step.
    EXPECT_EQ(last_body(),
              "api_key=APIKEY0123&artist=Sigur+R%C3%B3s&method=track.updateNowPlaying&sk=SESSIONKEY42&track=Hopp%C3%ADpolla"
              "&album=Takk...&duration=268&api_sig=" +
                  form_value(last_body(), "api_sig") + "&format=json");
    // The order of signing differs from that of sending: the album comes first here, sorted by
    // name, but follows the track in the form.
    EXPECT_EQ(form_value(last_body(), "api_sig"),
              md5sum_of("albumTakk...api_key" + std::string(kKey) + "artistSigur Rósduration268methodtrack.updateNowPlayingsk" +
                            std::string(kSession) + "trackHoppípolla" + std::string(kSecret),
                        dir.path()));

    // A failed status without a refusal body is no acceptance: the play must be sent again.
    auto scrobbled = lastfm.scrobble(track, 1'700'000'000, kSession, kKey, kSecret);
    ASSERT_FALSE(scrobbled.has_value());
    // The HTML body holds no error code, so the status is all there is to report.
    EXPECT_EQ(scrobbled.error().kind, LastfmError::Kind::BadStatus);
    EXPECT_EQ(scrobbled.error().display(), "Last.fm answered HTTP 500");
    // Cut off before the signature, which covers the fields compared here.
    EXPECT_EQ(last_body().substr(0, last_body().find("&api_sig=")),
              "api_key=APIKEY0123&artist=Sigur+R%C3%B3s&method=track.scrobble&sk=SESSIONKEY42&timestamp=1700000000"
              "&track=Hopp%C3%ADpolla&album=Takk...&trackNumber=4&duration=268");
    // Nor is it for a now-playing notice: the log says it failed, not that it went through.
    auto announced = lastfm.update_now_playing(track, kSession, kKey, kSecret);
    ASSERT_FALSE(announced.has_value());
    EXPECT_EQ(announced.error().kind, LastfmError::Kind::BadStatus);
    // Covers all four posts, the failed ones included.
    for (const auto& request : peer.requests()) {
        EXPECT_EQ(*request["headers"]["content-type"].if_string(), "application/x-www-form-urlencoded");
        // Key, session and password travel in the body; a query in the address could end up in
        // logs along the way.
        EXPECT_EQ(request["target"].if_string()->find('?'), std::string::npos);  // nothing in the address
    }
}

TEST_F(LastfmClientTest, SignedCallFailuresHaveTheirKindsAndTexts) {
    struct Case {
        std::string answer;
        LastfmError::Kind kind;
        std::string text;
    };
    // A refusal needs a whole number as its code and a message as well. Given both, it wins even
    // over a 403. If either is missing or the code is a string, the body is read as a session
    // instead, which fails with code -1, the mark of an error found on this side. In the row with
    // only a name, column 25 is the brace closing the session object, the first place where the
    // missing key is certain.
    const Case cases[] = {
        {R"({"json": {"error": 9, "message": "Invalid session key"}})", LastfmError::Kind::Api,
         "Last.fm API error 9: Invalid session key"},
        {R"({"status": 403, "json": {"error": 9, "message": "Invalid session key"}})", LastfmError::Kind::Api,
         "Last.fm API error 9: Invalid session key"},
        {R"({"json": {"error": 4}})", LastfmError::Kind::Api, "Last.fm API error -1: missing session in response"},
        {R"({"json": {"error": "4", "message": "x"}})", LastfmError::Kind::Api,
         "Last.fm API error -1: missing session in response"},
        {R"({"json": {}})", LastfmError::Kind::Api, "Last.fm API error -1: missing session in response"},
        {R"({"json": {"session": {"name": "x"}}})", LastfmError::Kind::Api,
         "Last.fm API error -1: decode mobile session: missing field `key` at line 1 column 25"},
        {R"({"fixture": "error.xml"})", LastfmError::Kind::Api,
         "Last.fm API error -1: decode mobile session: expected value at line 1 column 1"},
        {R"({"size": 2097153})", LastfmError::Kind::TooLarge, "Last.fm's answer exceeds 2097152 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        peer.plan(R"({"POST /2.0/": [)" + c.answer + "]}");
        auto session = lastfm.get_mobile_session("listener", kPassword, kKey, kSecret);
        ASSERT_FALSE(session.has_value());
        EXPECT_EQ(session.error().kind, c.kind);
        EXPECT_EQ(session.error().display(), c.text);
    }
}

TEST_F(LastfmClientTest, NoCredentialReachesATextAndOfflineSendsNothing) {
    // Points at the running peer, so the zero count below proves that both the read and the signed
    // call ask the offline check first.
    LastfmClient offline{LastfmConfig{peer.base() + "/2.0/", std::chrono::seconds(5), [] { return true; }}};
    EXPECT_EQ(offline.artist_get_info("x", kKey).error().kind, ProviderError::Kind::Offline);
    // The empty fields are the album, track number and duration, which a play may lack.
    EXPECT_EQ(offline.scrobble(LastfmTrack{"a", "t", {}, {}, {}}, 1, kSession, kKey, kSecret).error().display(),
              "offline mode is enabled");
    EXPECT_EQ(peer.request_count(), 0u);

    // The password is also placed in the address, so a message that quoted the address would be
    // caught too.
    LastfmClient unreachable{LastfmConfig{"http://user:" + std::string(kPassword) + "@127.0.0.1:1/2.0/",
                                          std::chrono::seconds(5), {}}};
    // Two reads, which carry the key in the query, and two signed calls, which carry the
    // credentials in the form: both ways of building a failure text are covered.
    const std::string texts[] = {
        unreachable.artist_get_info("x", kKey).error().display(),
        unreachable.artist_get_similar("x", kKey, 12).error().display(),
        unreachable.get_mobile_session("listener", kPassword, kKey, kSecret).error().display(),
        unreachable.scrobble(LastfmTrack{"a", "t", {}, {}, {}}, 1, kSession, kKey, kSecret).error().display(),
    };
    for (const auto& text : texts) {
        for (const auto secret : {kKey, kSecret, kSession, kPassword})
            EXPECT_EQ(text.find(secret), std::string::npos) << text;
        // An empty text would pass the searches above without showing anything.
        EXPECT_FALSE(text.empty());
    }
    // Nor does any log record of this process.
    const std::string log = test::LogCapture::instance().text();
    // The capture belongs to the process, so this also covers the tests that ran before this one.
    for (const auto secret : {kKey, kSecret, kSession, kPassword}) EXPECT_EQ(log.find(secret), std::string::npos);
}

TEST(LastfmBiography, LinksGoWithTheirTextTagsGoAndSpacesFold) {
    struct Case {
        std::string_view in;
        std::string_view out;
    };
    // An anchor goes together with its text, but only within one line. Across a line break just
    // the tags go, and the break folds into a space: "the\nwiki" becomes "the wiki". Each anchor
    // ends at its own closing tag, so the "z" after two neighbours survives. Angle brackets that
    // form no tag, as in "a <> b < c", are ordinary text. Space left at either end is trimmed.
    const Case cases[] = {
        {"A band. <a href=\"https://www.last.fm/x\">Read more on Last.fm</a>", "A band."},
        {"See <a href=\"x\">the\nwiki</a> now", "See the wiki now"},  // no anchor across a line break
        {"one\ttwo\n\nthree  four ", "one two three four"},
        {"<b>bold</b> and <i>it</i>", "bold and it"},
        {"<abbr>x</abbr> <a>y</a>", "x"},  // "<abbr" is no anchor
        {"a <> b < c", "a <> b < c"},
        {"<a href=1>x</a><a href=2>y</a>z", "z"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(lastfm::clean_wiki_text(c.in), c.out) << c.in;
}

TEST(LastfmPictures, LargestNonEmptyImageAndThePlaceholder) {
    using Images = std::vector<LastfmImage>;
    // The larger "extralarge" entry has no address, so the choice falls back to the next size
    // down.
    EXPECT_EQ(lastfm::best_image_url(Images{{"s", "small"}, {"m", "medium"}, {"l", "large"}, {"", "extralarge"}}), "l");
    // Size decides, not position: "mega" wins from second place. Between two of the same size the
    // first is kept.
    EXPECT_EQ(lastfm::best_image_url(Images{{"x", "extralarge"}, {"g", "mega"}, {"g2", "mega"}}), "g");
    // Small and medium pictures are not used even when there is nothing else; the caller gets
    // nullopt, as for an empty list.
    EXPECT_EQ(lastfm::best_image_url(Images{{"s", "small"}, {"m", "medium"}}), std::nullopt);
    EXPECT_EQ(lastfm::best_image_url(Images{}), std::nullopt);
    // Same host and same folder as the next address, so only the file name can tell the
    // placeholder from a real picture.
    EXPECT_TRUE(lastfm::is_placeholder_image("https://lastfm.freetls.fastly.net/i/u/300x300/2a96cbd8b46e442fc41c2b86b821562f.png"));
    EXPECT_FALSE(lastfm::is_placeholder_image("https://lastfm.freetls.fastly.net/i/u/300x300/0123.png"));
}

TEST(LastfmRecords, RequiredKeysNullsAndArrayForms) {
    EXPECT_TRUE(LastfmErrorBody::from_json(R"({"error": 4, "message": "x"})").has_value());
    // Both keys are required, and the code must be a whole number: neither "4" nor 4.0 will do.
    // This is what keeps a partial body from passing as a refusal in the signed calls.
    EXPECT_FALSE(LastfmErrorBody::from_json(R"({"error": 4})").has_value());
    EXPECT_FALSE(LastfmErrorBody::from_json(R"({"error": "4", "message": "x"})").has_value());
    EXPECT_FALSE(LastfmErrorBody::from_json(R"({"error": 4.0, "message": "x"})").has_value());
    // Records can also come as arrays, with the fields by position. Here both positions must be
    // filled.
    auto short_array = LastfmErrorBody::from_json("[4]");
    ASSERT_FALSE(short_array.has_value());
    EXPECT_NE(short_array.error().find("struct LastfmErrorBody with 2 elements"), std::string::npos) << short_array.error();

    // A missing key, a null and a null in first position all mean no session. An empty array is an
    // error instead, since it lacks the position altogether.
    EXPECT_FALSE(MobileSessionResponse::from_json("{}")->session.has_value());
    EXPECT_FALSE(MobileSessionResponse::from_json(R"({"session": null})")->session.has_value());
    EXPECT_FALSE(MobileSessionResponse::from_json("[null]")->session.has_value());
    EXPECT_FALSE(MobileSessionResponse::from_json("[]").has_value());
    // The unknown key "subscriber" is ignored, so extra fields in an answer do no harm.
    EXPECT_EQ(MobileSessionResponse::from_json(R"({"session": {"name": "n", "key": "k", "subscriber": 0}})")->session,
              (MobileSession{"n", "k"}));

    // A null biography reads like an absent one.
    auto no_bio = lastfm::parse_artist_info(R"({"artist": {"name": "A", "bio": null}})");
    ASSERT_TRUE(no_bio.has_value());
    EXPECT_FALSE(no_bio->artist->bio.has_value());
    // An answer with only an error must still parse, or the client could not tell code 6, no such
    // artist, from broken JSON.
    auto only_error = lastfm::parse_artist_info(R"({"error": 6, "message": "not found"})");
    ASSERT_TRUE(only_error.has_value());
    EXPECT_EQ(only_error->error, 6);
    EXPECT_FALSE(only_error->artist.has_value());
    // The name is required once an artist object is present.
    EXPECT_FALSE(lastfm::parse_artist_info(R"({"artist": {"bio": {}}})").has_value());
    // Unlike the error record, this one accepts an array that stops early; the error field is
    // simply left unset.
    EXPECT_TRUE(lastfm::parse_artist_info(R"([null])").has_value());
    // Arrays may be nested: "A" is the name, the inner array is the biography, and its missing
    // second position leaves the content unset.
    EXPECT_EQ(lastfm::parse_artist_info(R"({"artist": ["A", ["s"]]})")->artist->bio, (LastfmBio{"s", std::nullopt}));

    // An empty list of similar artists is a valid answer, and "@attr" is ignored.
    EXPECT_TRUE(LastfmSimilarResponse::from_json(R"({"similarartists": {"artist": [], "@attr": {}}})")->similarartists);
    // Once the outer object is there, its list is required: a missing key, a null and a single
    // object in place of a list are all refused.
    EXPECT_FALSE(LastfmSimilarResponse::from_json(R"({"similarartists": {}})").has_value());
    EXPECT_FALSE(LastfmSimilarResponse::from_json(R"({"similarartists": {"artist": null}})").has_value());
    EXPECT_FALSE(LastfmSimilarResponse::from_json(R"({"similarartists": {"artist": {"name": "x"}}})").has_value());
    // The score must be a string; a JSON number is refused, not converted.
    EXPECT_FALSE(LastfmSimilarResponse::from_json(R"({"similarartists": {"artist": [{"name": "x", "match": 1}]}})").has_value());
    // An artist may leave out its pictures, but an explicit null is refused.
    EXPECT_FALSE(LastfmSimilarResponse::from_json(R"({"similarartists": {"artist": [{"name": "x", "image": null}]}})").has_value());
    // Keys missing from a picture become empty strings, so {} is accepted and best_image_url can
    // later skip it for its empty address. A null in the same place is refused, as the last check
    // shows.
    auto image = LastfmSimilarResponse::from_json(R"({"similarartists": {"artist": [{"name": "x", "image": [{"#text": "", "size": "mega"}, {}]}]}})");
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->similarartists->artist[0].image,
              (std::vector<LastfmImage>{{"", "mega"}, {"", ""}}));
    EXPECT_FALSE(LastfmSimilarResponse::from_json(R"({"similarartists": {"artist": [{"name": "x", "image": [{"#text": null}]}]}})").has_value());
}

}  // namespace
}  // namespace larkspin::metadata
