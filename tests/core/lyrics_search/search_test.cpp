// The lyrics search against a loopback stand-in that speaks each service's API:
// every provider finds lyrics on its stub, the sync modes stop where they
// should, and bad answers (error statuses, redirect chains, foreign hosts,
// oversized, non-UTF-8 and non-JSON bodies, slow answers) fail the provider
// with texts that show no query, while the next provider is still asked.
#include "core/lyrics_search/search.hpp"
#include "core/lyrics_search/body.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/log_capture.hpp"
#include "support/metadata_peer.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::lyrics_search {
namespace {

// Runs whole searches through a real client whose service addresses all point at one local server,
// so requests, parsing and provider order are tested together. A test gives the peer a plan that
// maps each path to a list of answers, searches, then checks the outcome and the requests the peer
// recorded. Successive requests to a path take successive answers and the last one repeats, so
// searches must run in the plan's order. A path with no plan answers 404. The outcome keeps three
// things apart: the lyrics found, the providers that answered, and those that failed.
class LyricsSearchTest : public ::testing::Test {
protected:
    // Declared before the peer, which is built from its path; members are destroyed in reverse, so
    // the directory also outlives the peer.
    test::TempDir dir;
    test::MetadataPeer peer{dir.path()};

    void SetUp() override {
        test::LogCapture::instance();
        // A fatal failure in SetUp keeps the test body from running, so no search starts with an
        // empty server address.
        ASSERT_FALSE(peer.base().empty()) << "python3 test server did not start";
    }

    // Every service must be pointed at the peer here; a base left at its default would send that
    // provider's requests elsewhere. Musixmatch's base includes its path prefix, the others are
    // the bare address.
    SearchSettings settings() const {
        SearchSettings s;
        s.musixmatch_base = peer.base() + "/ws/1.1";
        s.lrclib_base = peer.base();
        s.netease_base = peer.base();
        s.genius_base = peer.base();
        s.megalobiz_base = peer.base();
        // Genius page links are checked against a list of hosts. The planned song page lives on
        // the loopback address, so without this entry it would be refused before being requested.
        s.genius_page_hosts = {"127.0.0.1"};
        // Shows up in the User-Agent header that the first test compares.
        s.homepage = "https://example.org/player";
        return s;
    }
    // Takes the settings by value, so a test can change one field, such as an address or a time
    // limit, before the client is built.
    Client client(SearchSettings s) const {
        auto made = build_client(std::move(s));
        // EXPECT rather than ASSERT, because gtest's fatal checks only compile in functions that
        // return void.
        EXPECT_TRUE(made.has_value());
        return std::move(*made);
    }
    Client client() const { return client(settings()); }

    static SearchRequest request(std::vector<Provider> providers, SyncMode mode = SyncMode::PreferSynced) {
        SearchRequest r;
        // The stub answers name "Hello World" by "Singer", which together give exactly the words
        // of this term and so a full match.
        r.term = "Hello World Singer";
        r.providers = std::move(providers);
        r.sync_mode = mode;
        return r;
    }
    // The paths (no query) the peer saw, in order.
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        // When a line has no "?", find returns npos and substr keeps the whole line.
        for (const auto& line : peer.request_lines()) out.push_back(line.substr(0, line.find('?')));
        return out;
    }
    std::string header_of(std::size_t request, const char* name) const {
        // Kept in a local because value below points into it until the return.
        const auto requests = peer.requests();
        const auto* value = requests.at(request)["headers"][name].if_string();
        return value ? *value : "<none>";
    }
};

// A search answer naming one well-matching track on LRCLIB.
constexpr const char* kLrclibFound = R"("/api/search": [{"json": [{"id": 7, "trackName": "Hello World",
    "artistName": "Singer", "syncedLyrics": "[00:01.00]x"}]}])";

// Four lines is the fewest the start check accepts. After the example line come a word with a
// negative offset, an empty word list and a line with no word list.
std::string richsync_body() {
    // Four lines with distinct starts; the first is the example line.
    return R"([{"ts": 12.345, "l": [{"c": "Hello", "o": 0}, {"c": " world", "o": 0.5}]},)"
           R"({"ts": 15, "l": [{"c": "early", "o": -1}]}, {"ts": 20, "l": []}, {"ts": 3725.5}])";
}

TEST_F(LyricsSearchTest, MusixmatchTurnsRichsyncIntoEnhancedLrc) {
    // The service wraps the lyrics as JSON text inside a JSON string. Building the answer with
    // wire::Value and dump() gets that inner text escaped correctly.
    wire::Value richsync = wire::Value::object(
        {{"message", wire::Value::object({{"header", wire::Value::object({{"status_code", 200}})},
                                          {"body", wire::Value::object({{"richsync", wire::Value::object(
                                                                             {{"richsync_body", richsync_body()}})}})}})}});
    // Candidates 11 and 13 match the term equally well, 12 matches badly, and the third has a
    // fractional id, so it cannot be chosen.
    peer.plan(R"({"/ws/1.1/token.get": [{"json": {"message": {"body": {"user_token": "SECRET-TOKEN"}}}}],
        "/ws/1.1/track.search": [{"json": {"message": {"header": {"status_code": 200}, "body": {"track_list": [
            {"track": {"track_name": "Hello World", "artist_name": "Singer", "track_id": 11}},
            {"track": {"track_name": "Other", "artist_name": "Band", "track_id": 12}},
            {"track": {"track_name": "Hello World", "artist_name": 5, "track_id": 1.5}},
            {"track": {"track_name": "Hello World", "artist_name": "Singer", "track_id": 13}}]}}}}],
        "/ws/1.1/track.richsync.get": [{"json": )" + richsync.dump() + "}]}");
    auto r = request({Provider::Musixmatch});
    r.enhanced = true;
    r.translation_language = "fr";  // word-timed lyrics come untranslated
    const auto outcome = search(client(), r);
    ASSERT_TRUE(outcome.found) << (outcome.failures.empty() ? "" : outcome.failures[0].error.display());
    // The word at 15 - 1 = 14 s is held at its line's start, 15 s. An empty and a missing word
    // list both leave a bare stamp, and every line ends in a line feed, the last one included.
    EXPECT_EQ(outcome.found->text,
              "[00:12.34]<00:12.34>Hello<00:12.84> world\n[00:15.00]<00:15.00>early\n[00:20.00]\n[62:05.50]\n");
    EXPECT_EQ(outcome.found->timing, TimingLevel::WordSynced);
    EXPECT_EQ(outcome.found->provider, Provider::Musixmatch);

    const auto lines = peer.request_lines();
    // Token, search, richsync and nothing more: although a language is set, neither the subtitle
    // nor the translations are requested once the word-timed text is accepted.
    ASSERT_EQ(lines.size(), 3u);
    // The compared prefix stops at "t=", so the value sent there is left open.
    EXPECT_TRUE(lines[0].starts_with("GET /ws/1.1/token.get?user_language=en&app_id=web-desktop-app-v1.0&t="));
    EXPECT_TRUE(lines[1].starts_with("GET /ws/1.1/track.search?q=Hello+World+Singer&page_size=5&page=1&app_id="
                                     "web-desktop-app-v1.0&usertoken=SECRET-TOKEN&t="))
        << lines[1];
    // The tie between the first and the last candidate goes to the later one.
    EXPECT_TRUE(lines[2].starts_with("GET /ws/1.1/track.richsync.get?track_id=13&app_id=web-desktop-app-v1.0&"
                                     "usertoken=SECRET-TOKEN&t="))
        << lines[2];
    EXPECT_EQ(header_of(0, "user-agent"), "Larkspin/1.4 (https://example.org/player)");
}

TEST_F(LyricsSearchTest, MusixmatchFallsBackToTheSubtitleAndAttachesTheTranslation) {
    // Ten lines with seven distinct starts: the richsync body is refused.
    std::string starts = "[";
    // Gives 0 to 6 and then three more zeros, so 7 / 10 = 0.7 of the starts are distinct. The
    // start check passes 0.8 and already refuses 0.75.
    for (int i = 0; i < 10; ++i) starts += std::string(i ? "," : "") + R"({"ts": )" + std::to_string(i < 7 ? i : 0) + "}";
    starts += "]";
    const wire::Value richsync = wire::Value::object(
        {{"message", wire::Value::object({{"header", wire::Value::object({{"status_code", 200}})},
                                          {"body", wire::Value::object({{"richsync", wire::Value::object(
                                                                             {{"richsync_body", starts}})}})}})}});
    // Each line tests one rule: a tag that is no time stamp, two stamps with a CRLF ending, a line
    // whose translation is blank, and a padded last line with no line ending.
    const std::string subtitle = "[ar:Someone]\n[00:01.00][00:30.00]Hi\r\n[00:05.00]Unknown\n[00:09.00] Bye ";
    const wire::Value subtitle_answer = wire::Value::object(
        {{"message", wire::Value::object({{"body", wire::Value::object({{"subtitle", wire::Value::object(
                                                                             {{"subtitle_body", subtitle}})}})}})}});
    // The translations path has two answers, one for each search below: the list first, then a
    // 503. The other paths have one answer, which serves both searches.
    peer.plan(R"({"/ws/1.1/token.get": [{"json": {"message": {"body": {"user_token": ""}}}}],
        "/ws/1.1/track.search": [{"json": {"message": {"header": {"status_code": 200}, "body": {"track_list": [
            {"track": {"track_name": "Hello World", "artist_name": "Singer", "track_id": 11}}]}}}}],
        "/ws/1.1/track.richsync.get": [{"json": )" + richsync.dump() + R"(}],
        "/ws/1.1/track.subtitle.get": [{"json": )" + subtitle_answer.dump() + R"(}],
        "/ws/1.1/crowd.track.translations.get": [{"json": {"message": {"body": {"translations_list": [
            {"translation": {"subtitle_matched_line": " Hi ", "description": "Salut"}},
            {"translation": {"subtitle_matched_line": "Someone", "description": "Quelqu'un"}},
            {"translation": {"subtitle_matched_line": "Bye", "description": "Au revoir"}},
            {"translation": {"subtitle_matched_line": "Unknown", "description": "  "}}]}}}},
            {"status": 503}]})");
    // Musixmatch stands between two providers that would be asked in a search without a
    // translation language.
    auto r = request({Provider::Lrclib, Provider::Musixmatch, Provider::Genius});
    r.enhanced = true;
    r.translation_language = "fr";
    const auto outcome = search(client(), r);
    ASSERT_TRUE(outcome.found);
    // "Someone" is in the translation list but stays untranslated, because its bracket is not
    // followed by a digit. The added line under "Hi" takes over the CRLF, while the one under
    // "Bye" has no line ending, like the line it follows.
    EXPECT_EQ(outcome.found->text,
              "[ar:Someone]\n[00:01.00][00:30.00]Hi\r\n[00:01.00][00:30.00](Salut)\r\n[00:05.00]Unknown\n"
              "[00:09.00] Bye \n[00:09.00](Au revoir)");
    // Only Musixmatch translates: the other entries are skipped unrecorded.
    EXPECT_EQ(outcome.answered, std::vector<Provider>{Provider::Musixmatch});
    EXPECT_TRUE(outcome.failures.empty());
    // The refused richsync body costs one request and is not a failure; the subtitle is asked for
    // next, and the translations only after it. No LRCLIB or Genius path appears.
    EXPECT_EQ(paths(), (std::vector<std::string>{"GET /ws/1.1/token.get", "GET /ws/1.1/track.search",
                                                 "GET /ws/1.1/track.richsync.get", "GET /ws/1.1/track.subtitle.get",
                                                 "GET /ws/1.1/crowd.track.translations.get"}));
    EXPECT_NE(peer.request_lines()[4].find("&selected_language=fr&"), std::string::npos);

    // A failed translation request serves the subtitle exactly as it came, and
    // says so in a warning that shows no token.
    r.enhanced = false;
    const auto untranslated = search(client(), r);
    ASSERT_TRUE(untranslated.found);
    // Compared with the raw subtitle, so the CRLF and the trailing blank have to survive as well.
    EXPECT_EQ(untranslated.found->text, subtitle);
    const std::string logged = test::LogCapture::instance().text();
    EXPECT_NE(logged.find("larkspin_syncedlyrics::providers::musixmatch: musixmatch translation enrichment failed; "
                          "serving untranslated LRC"),
              std::string::npos);
    EXPECT_NE(logged.find("lang=fr"), std::string::npos);
    // Looks through all the captured text, not only the warning, since the token is part of the
    // addresses requested.
    EXPECT_EQ(logged.find("usertoken"), std::string::npos);
}

TEST_F(LyricsSearchTest, MusixmatchFailuresAreTypedAndTheNextProviderIsAsked) {
    // The searches below share these lists. The first uses the first token and the 503. The second
    // fails on its token answer and never reaches the track search. The one with the broken
    // address takes nothing from the peer. So the last search gets the third token and the answer
    // with the textual status.
    peer.plan(std::string(R"({"/ws/1.1/token.get": [{"json": {"message": {"body": {"user_token": "SECRET-TOKEN"}}}},
                                                    {"json": {"message": {"body": {}}}},
                                                    {"json": {"message": {"body": {"user_token": "SECRET-TOKEN"}}}}],
        "/ws/1.1/track.search": [{"status": 503},
            {"json": {"message": {"header": {"status_code": "200"}, "body": {"track_list": []}}}}],
        "/api/get/7": [{"json": {"syncedLyrics": "[00:01.00]From lrclib", "plainLyrics": "From lrclib"}}],)") +
              kLrclibFound + "}");
    const auto outcome = search(client(), request({Provider::Musixmatch, Provider::Lrclib}));
    ASSERT_EQ(outcome.failures.size(), 1u);
    EXPECT_EQ(outcome.failures[0].error.kind, SyncedLyricsError::Kind::ProviderUnreachable);
    // The address in the message ends at the path. The token was part of the query and must not
    // reach an error text.
    EXPECT_EQ(outcome.failures[0].error.display(),
              "provider unreachable: musixmatch search returned non-2xx at " + peer.base() + "/ws/1.1/track.search");
    ASSERT_TRUE(outcome.found);
    EXPECT_EQ(outcome.found->provider, Provider::Lrclib);
    EXPECT_EQ(outcome.found->text, "[00:01.00]From lrclib");

    // A token answer that arrives without a token makes the provider "failed", while the 503 above
    // makes it "unreachable".
    const auto missing = search(client(), request({Provider::Musixmatch}));
    ASSERT_EQ(missing.failures.size(), 1u);
    EXPECT_EQ(missing.failures[0].error.display(), "provider failed: Musixmatch token missing");

    // An address that does not parse is named as it was given.
    SearchSettings broken = settings();
    // The bracket of the IPv6 host is never closed, so no request can be made from this address.
    broken.musixmatch_base = "http://[::1/ws/1.1";
    const auto unsent = search(client(broken), request({Provider::Musixmatch}));
    ASSERT_EQ(unsent.failures.size(), 1u);
    EXPECT_EQ(unsent.failures[0].error.display(),
              "provider unreachable: musixmatch token request failed at http://[::1/ws/1.1/token.get");

    // A status code written as text is no match, not an error.
    const auto text_status = search(client(), request({Provider::Musixmatch}));
    EXPECT_TRUE(text_status.failures.empty());
    // A provider that replies properly but has no match still counts as answered; only errors go
    // into failures.
    EXPECT_EQ(text_status.answered, std::vector<Provider>{Provider::Musixmatch});
    EXPECT_FALSE(text_status.found);
    EXPECT_GE(test::LogCapture::instance().count("larkspin_syncedlyrics: lyrics provider failed provider=musixmatch"), 2u);
}

TEST_F(LyricsSearchTest, LrclibPrefersSyncedAndConfirmedRecordsOnATie) {
    // The four search answers serve the four searches below in turn. A lookup path exists only for
    // the id that each of the first three should choose, so a wrong choice would meet a 404.
    peer.plan(R"({"/api/search": [
          {"json": [{"id": null, "trackName": "Hello World", "artistName": "Singer", "syncedLyrics": "[00:01.00]a"},
                    {"id": 1, "trackName": "Hello World", "artistName": "Singer", "syncedLyrics": "  "},
                    {"id": "a/b", "trackName": "Hello World", "artistName": "Singer", "syncedLyrics": "[00:01.00]b"}]},
          {"json": [{"id": 1, "trackName": "Hello World", "artistName": "Singer", "syncedLyrics": "[00:01.00]a"},
                    {"id": 2, "trackName": "Hello World", "artistName": "Other Singer", "syncedLyrics": "[00:01.00]b"},
                    {"id": 3, "trackName": "Hello World", "artistName": "Singer", "syncedLyrics": "[00:01.00]c"},
                    {"id": 4, "trackName": "Hello World", "artistName": "SINGER", "syncedLyrics": "[00:01.00]d"}]},
          {"json": [{"id": 12345, "trackName": "Hello World", "artistName": "Singer"}]},
          {"json": {"id": 1}}],
        "/api/get/a%2Fb": [{"json": {"syncedLyrics": "[00:01.00]synced\n", "plainLyrics": "plain"}}],
        "/api/get/1": [{"json": {"syncedLyrics": "[00:01.00]first", "plainLyrics": null}}],
        "/api/get/12345": [{"json": {"syncedLyrics": " \n ", "plainLyrics": "only plain\n"}}]})");
    const auto c = client();
    // Equal scores: the second record alone has synced lyrics; its id keeps its
    // slash inside one path segment. The null id is never chosen.
    auto first = search(c, request({Provider::Lrclib}));
    ASSERT_TRUE(first.found);
    EXPECT_EQ(first.found->text, "[00:01.00]synced\n");
    // All synced and tied on score; 1, 3 and 4 confirm each other, so no later one
    // has more support than the first and it stays.
    auto second = search(c, request({Provider::Lrclib}));
    ASSERT_TRUE(second.found);
    EXPECT_EQ(second.found->text, "[00:01.00]first");
    // Blank synced and non-blank plain lyrics: a plain hit, kept as written.
    auto third = search(c, request({Provider::Lrclib}));
    // The looked-up record decides the kind of hit: its synced text of only blanks and a line feed
    // counts as absent.
    ASSERT_TRUE(third.found);
    EXPECT_EQ(third.found->text, "only plain\n");
    EXPECT_EQ(third.found->timing, TimingLevel::Plain);
    // Valid JSON that is no list of search records fails with Json.
    auto fourth = search(c, request({Provider::Lrclib}));
    ASSERT_EQ(fourth.failures.size(), 1u);
    EXPECT_EQ(fourth.failures[0].error.kind, SyncedLyricsError::Kind::Json);
    EXPECT_TRUE(fourth.failures[0].error.display().starts_with("json parsing failed: ")) << fourth.failures[0].error.display();

    const auto lines = paths();
    // Three searches with one lookup each make six requests, and the fourth stops after its
    // search, which makes seven. The lookups are therefore at 1, 3 and 5.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1], "GET /api/get/a%2Fb");
    EXPECT_EQ(lines[3], "GET /api/get/1");
    EXPECT_EQ(lines[5], "GET /api/get/12345");
    EXPECT_EQ(peer.request_lines()[0], "GET /api/search?q=Hello+World+Singer");
}

// The chosen record's id is the service's text: whatever it holds, it reaches the
// server as one segment after "/api/get/", never as a query, a fragment or a
// step to another path.
TEST_F(LyricsSearchTest, LrclibSendsTheChosenIdAsOnePathSegment) {
    // Slashes, "?" and "#" are escaped wherever they occur. Dots are escaped only when they are
    // the whole id: ".." becomes %2E%2E, but "../../api/search" keeps its dots, because with its
    // slashes escaped it is one longer segment.
    const std::pair<const char*, const char*> cases[] = {
        {"a/b", "/api/get/a%2Fb"},
        {"7?x=1#top", "/api/get/7%3Fx%3D1%23top"},
        {"../../api/search", "/api/get/..%2F..%2Fapi%2Fsearch"},
        {"..", "/api/get/%2E%2E"},
        {".", "/api/get/%2E"},
    };
    const auto c = client();
    for (const auto& [id, path] : cases) {
        // A new plan for each id, with the lyrics only under the expected path. If the id were
        // sent in another form, the lookup would meet a 404 and find nothing.
        peer.plan(std::string(R"({"/api/search": [{"json": [{"id": ")") + id +
                  R"(", "trackName": "Hello World", "artistName": "Singer", "syncedLyrics": "[00:01.00]x"}]}], ")" +
                  path + R"(": [{"json": {"syncedLyrics": "[00:01.00]by id"}}]})");
        const auto outcome = search(c, request({Provider::Lrclib}));
        // Request lines pile up over the rounds, so the last one belongs to this id. paths() cuts
        // at "?", so an unescaped "7?x=1#top" would show here as "/api/get/7". This check comes
        // before the fatal one so that a wrong path is reported even when nothing was found.
        EXPECT_EQ(paths().back(), std::string("GET ") + path) << id;
        ASSERT_TRUE(outcome.found) << id;
        EXPECT_EQ(outcome.found->text, "[00:01.00]by id") << id;
    }
}

TEST_F(LyricsSearchTest, NetEaseSendsItsCookieTwiceAndTellsSyncedFromPlain) {
    // The first song matches but its id is no whole number, so it is passed over. The second has
    // no artists and is matched by its name alone, which holds all the words of the term, so 21 is
    // looked up.
    peer.plan(R"({"/api/search/pc": [{"json": {"result": {"songs": [
            {"name": "Hello World", "artists": [{"name": "Singer"}], "id": 1.5},
            {"name": "Hello World Singer", "id": 21},
            {"name": "Nothing", "artists": [{"name": "Alike"}], "id": 22}]}}}],
        "/api/song/lyric": [{"json": {"lrc": {"lyric": "line one\n[00:02.00]two"}}},
                            {"json": {"lrc": {"lyric": "just words"}}}]})");
    auto r = request({Provider::NetEase});
    r.netease_cookie = "MUSIC_U=abc; os=pc";
    const auto synced = search(client(), r);
    ASSERT_TRUE(synced.found);
    EXPECT_EQ(synced.found->text, "line one\n[00:02.00]two");
    EXPECT_EQ(synced.found->provider, Provider::NetEase);
    // One stamped line is enough for line-synced, even though the text opens with an unstamped
    // one.
    EXPECT_EQ(synced.found->timing, TimingLevel::LineSynced);

    // The cookie belongs to the request, not the settings, so clearing it here has to remove the
    // header from both calls of the next search.
    r.netease_cookie.reset();
    r.sync_mode = SyncMode::PlainText;
    const auto plain = search(client(), r);
    ASSERT_TRUE(plain.found);
    EXPECT_EQ(plain.found->text, "just words");

    const auto lines = peer.request_lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "GET /api/search/pc?limit=10&type=1&offset=0&s=Hello+World+Singer");
    EXPECT_EQ(lines[1], "GET /api/song/lyric?id=21&lv=1");
    // Requests 0 and 1 are the first search's song search and lyrics lookup; 2 and 3 are the
    // second's.
    EXPECT_EQ(header_of(0, "cookie"), "MUSIC_U=abc; os=pc");
    EXPECT_EQ(header_of(1, "cookie"), "MUSIC_U=abc; os=pc");
    EXPECT_EQ(header_of(2, "cookie"), "<none>");
    EXPECT_EQ(header_of(3, "cookie"), "<none>");
}

TEST_F(LyricsSearchTest, GeniusPicksTheSongSectionAndCutsTheLyricsOutOfThePage) {
    const std::string page_url = peer.base() + "/songs/hello-world";
    // Holds a contributor line to be cut, an entity, inline markup, text outside the blocks and a
    // block with no text. That empty block is what leaves the blank line before "Last line" in the
    // result.
    const std::string page =
        "<html><div data-lyrics-container=\"true\" class=\"x\">12 ContributorsHello World Lyrics<br/>"
        "First &amp; line<br/>second <i>line</i></div><p>not lyrics</p>"
        "<div data-lyrics-container=\"true\"><span></span></div>"
        "<div data-lyrics-container=\"true\">Last line</div></html>";
    // In the first answer the top hit comes first but must be ignored; its address has nothing to
    // serve. In the second, a section of type "lyric" is used as well, and its link leads to a
    // foreign host.
    peer.plan(R"({"/api/search/multi": [
          {"json": {"response": {"sections": [
              {"type": "top_hit", "hits": [{"result": {"url": "http://127.0.0.1:1/wrong"}}]},
              {"type": "song", "hits": [{"result": {"url": ")" + page_url + R"("}}]}]}}},
          {"json": {"response": {"sections": [
              {"type": "video", "hits": []},
              {"type": "lyric", "hits": [{"result": {"url": "https://evil.example/songs/x"}}]}]}}}],
        "/songs/hello-world": [{"body": )" + wire::Value(page).dump() + "}]}");
    // LRCLIB has no planned path in this test, so each search adds one failure from it, after
    // whatever Genius gave.
    auto r = request({Provider::Genius, Provider::Lrclib});
    r.genius_cookie = "session=1";
    const auto found = search(client(), r);
    ASSERT_TRUE(found.found) << (found.failures.empty() ? "" : found.failures[0].error.display());
    EXPECT_EQ(found.found->text, "First & line\nsecond line\n\nLast line");
    EXPECT_EQ(found.found->provider, Provider::Genius);
    // Plain lyrics do not end the search: LRCLIB is asked too (and fails on its 404).
    EXPECT_EQ(found.answered, std::vector<Provider>{Provider::Genius});
    ASSERT_EQ(found.failures.size(), 1u);
    EXPECT_EQ(found.failures[0].provider, Provider::Lrclib);

    // A page on a host outside the allowed ones is never requested.
    const auto before = peer.request_count();
    const auto foreign = search(client(), r);
    // Both providers fail now: Genius on the page's host, LRCLIB on its 404. Failures are kept in
    // the order the providers were asked.
    ASSERT_EQ(foreign.failures.size(), 2u);
    EXPECT_EQ(foreign.failures[0].error.display(),
              "provider failed: url https://evil.example/songs/x host evil.example not in allowlist");
    EXPECT_EQ(peer.request_count(), before + 2);  // the Genius search and LRCLIB's

    const auto lines = peer.request_lines();
    EXPECT_EQ(lines[0], "GET /api/search/multi?per_page=5&q=Hello+World+Singer");
    EXPECT_EQ(lines[1], "GET /songs/hello-world");
    EXPECT_EQ(header_of(0, "cookie"), "session=1");
    // The Genius cookie goes with the search request only, not with the request for the song page.
    EXPECT_EQ(header_of(1, "cookie"), "<none>");
}

TEST_F(LyricsSearchTest, MegalobizFollowsTheBestLinkAndTellsLrcFromPlain) {
    // Once the markup and the word "by" are gone, the second and third titles are equal, so the
    // earlier link is taken. The first one matches less well.
    const std::string search_page =
        R"(<a href="/lrc/maker/Other-song.111">Other Song by Nobody</a>)"
        R"(<a href="/lrc/maker/Hello-World-Singer.123456" class="x">Hello World <b>by</b> Singer</a>)"
        R"(<a href="/lrc/maker/Hello-World-Singer-2.222">Hello World by Singer</a>)";
    // The digits after the last dot of the chosen link, 123456, name the block to read. The block
    // for 111 comes first and would be returned if any details block were accepted.
    const std::string lyrics_page = R"(<div id="lrc_111_details">wrong</div>)"
                                    R"(<div class="lyrics" id="lrc_123456_details">)"
                                    "\n[00:01.00]Hello<br>[00:02.00]World &amp; all\n</div>";
    // dump() turns the pages into JSON strings, quotes and line feeds escaped. The second search
    // answer links to a page whose lyrics have no time stamps.
    peer.plan(R"({"/search/all": [{"body": )" + wire::Value(search_page).dump() + R"(},
                                  {"body": "<a href=\"/lrc/maker/x.9\">Hello World Singer</a>"}],
        "/lrc/maker/Hello-World-Singer.123456": [{"body": )" + wire::Value(lyrics_page).dump() + R"(}],
        "/lrc/maker/x.9": [{"body": "<div id=\"lrc_9_details\">Hello world, no times</div>"}]})");
    const auto c = client();
    const auto synced = search(c, request({Provider::Megalobiz}));
    ASSERT_TRUE(synced.found) << (synced.failures.empty() ? "" : synced.failures[0].error.display());
    // The break tag becomes a line feed, the entity is decoded, and the line feeds around the
    // block's text are trimmed.
    EXPECT_EQ(synced.found->text, "[00:01.00]Hello\n[00:02.00]World & all");
    EXPECT_EQ(synced.found->timing, TimingLevel::LineSynced);

    const auto plain = search(c, request({Provider::Megalobiz}));
    ASSERT_TRUE(plain.found);
    EXPECT_EQ(plain.found->text, "Hello world, no times");
    EXPECT_EQ(plain.found->timing, TimingLevel::Plain);

    EXPECT_EQ(peer.request_lines()[0], "GET /search/all?qry=Hello+World+Singer&searchButton.x=0&searchButton.y=0");
    EXPECT_EQ(paths()[1], "GET /lrc/maker/Hello-World-Singer.123456");
}

TEST_F(LyricsSearchTest, EachSyncModeStopsWhereItShould) {
    // NetEase's lyrics path gives the synced text once and plain text from then on, so the order
    // of the first three searches matters. LRCLIB gives plain text each time until the plan is
    // replaced.
    peer.plan(std::string(R"({"/api/get/7": [{"json": {"plainLyrics": "lrclib plain"}}],
        "/api/search/pc": [{"json": {"result": {"songs": [{"name": "Hello World", "artists": [{"name": "Singer"}], "id": 5}]}}}],
        "/api/song/lyric": [{"json": {"lrc": {"lyric": "[00:01.00] netease <00:01.50>synced"}}},
                            {"json": {"lrc": {"lyric": "netease plain"}}}],)") +
              kLrclibFound + "}");
    const auto c = client();
    // Plain text first, synced later: the synced text wins and ends the search.
    const auto prefer = search(c, request({Provider::Lrclib, Provider::NetEase, Provider::Genius}));
    ASSERT_TRUE(prefer.found);
    EXPECT_EQ(prefer.found->provider, Provider::NetEase);
    EXPECT_EQ(prefer.found->text, "[00:01.00] netease <00:01.50>synced");
    // A stamp in angle brackets inside the line raises the level from line-synced to word-synced.
    EXPECT_EQ(prefer.found->timing, TimingLevel::WordSynced);
    // Genius is third in the request but missing here: the search ended at NetEase's synced text.
    EXPECT_EQ(prefer.answered, (std::vector<Provider>{Provider::Lrclib, Provider::NetEase}));

    // Two plain texts: every provider is asked and the last plain text wins.
    const auto two_plain = search(c, request({Provider::NetEase, Provider::Lrclib}));
    ASSERT_TRUE(two_plain.found);
    EXPECT_EQ(two_plain.found->text, "lrclib plain");
    EXPECT_EQ(two_plain.found->provider, Provider::Lrclib);

    // Only plain texts and synced wanted: nothing found, all answered.
    const auto synced_only = search(c, request({Provider::Lrclib, Provider::NetEase}, SyncMode::SyncedOnly));
    EXPECT_FALSE(synced_only.found);
    // The plain texts are dropped as results, yet their providers count as having answered and not
    // as failed.
    EXPECT_EQ(synced_only.answered, (std::vector<Provider>{Provider::Lrclib, Provider::NetEase}));

    // Plain text wanted and synced found first: it ends the search, made plain.
    peer.plan(std::string(R"({"/api/get/7": [{"json": {"syncedLyrics": "[00:01.00]One\n[00:02.00]<00:02.10>Two"}}],)") +
              kLrclibFound + "}");
    const auto before = peer.request_count();
    const auto plain = search(c, request({Provider::Lrclib, Provider::NetEase}, SyncMode::PlainText));
    ASSERT_TRUE(plain.found);
    // Both kinds of stamp are removed, the one in square brackets and the one in angle brackets.
    EXPECT_EQ(plain.found->text, "One\nTwo");
    EXPECT_EQ(plain.found->timing, TimingLevel::Plain);
    EXPECT_EQ(peer.request_count(), before + 2);

    // Nothing to ask: nothing sent.
    const auto none = search(c, request({}));
    EXPECT_TRUE(none.answered.empty() && none.failures.empty() && !none.found);
    // Neither provider offers translations, so with a language set both are skipped before any
    // request and appear in neither list.
    auto translated = request({Provider::Lrclib, Provider::Genius});
    translated.translation_language = "de";
    const auto skipped = search(c, translated);
    EXPECT_TRUE(skipped.answered.empty() && skipped.failures.empty() && !skipped.found);
    EXPECT_EQ(peer.request_count(), before + 2);
}

TEST_F(LyricsSearchTest, BadAnswersFailTheProviderWithTextsThatShowNoAddress) {
    // Each LRCLIB search below takes the next entry of the first list. "/hop1" also has two
    // answers: the first carries the second search on to "/hop2", and the second gives the last
    // search its list of records. "/hop3" is planned but never reached, because the chain is cut
    // before it.
    peer.plan(R"({"/api/search": [{"status": 503, "body": "down"},
                                  {"status": 302, "headers": [["Location", "/hop1"]]},
                                  {"status": 302, "headers": [["Location", "http://127.0.0.2:9/elsewhere?usertoken=x"]]},
                                  {"size": 4194304},
                                  {"size": 4194305},
                                  {"size": 4194305, "chunked": true},
                                  {"status": 404},
                                  {"status": 302, "headers": [["Location", "/hop1"]]}],
                  "/hop1": [{"status": 302, "headers": [["Location", "/hop2"]]},
                            {"json": [{"id": 7, "trackName": "Hello World", "artistName": "Singer"}]}],
                  "/hop2": [{"status": 302, "headers": [["Location", "/hop3"]]}],
                  "/hop3": [{"json": []}],
                  "/api/get/7": [{"json": {"plainLyrics": "after one redirect"}}],
                  "/api/search/pc": [{"body": "<html>not json</html>"}],
                  "/search/all": [{"hex": "48656c6c6f20ff20776f726c64"}]})");
    const auto c = client();
    // Each call names one provider, so the first failure is that provider's. Each call also uses
    // up planned answers, which makes the order of the checks part of the test.
    const auto text_of = [&](std::vector<Provider> providers) {
        auto outcome = search(c, request(std::move(providers)));
        return outcome.failures.empty() ? std::string("<no failure>") : outcome.failures[0].error.display();
    };
    const std::string unavailable = text_of({Provider::Lrclib});
    EXPECT_EQ(unavailable, "http request failed: HTTP status server error (503 Service Unavailable)");
    // By then the search path, "/hop1" and "/hop2" have been requested; the step to "/hop3" would
    // be the third redirect.
    EXPECT_EQ(text_of({Provider::Lrclib}), "http request failed: error sending request: too many redirects");
    const std::string refused = text_of({Provider::Lrclib});
    // Only the host of the refused target is named, not its port, path or query.
    EXPECT_EQ(refused, "http request failed: error sending request: redirect to disallowed host: 127.0.0.2");
    // Exactly the cap is read (a JSON string, so no list of records).
    ASSERT_EQ(kBodyCap, 4194304u);
    const std::string at_cap = text_of({Provider::Lrclib});
    EXPECT_TRUE(at_cap.starts_with("json parsing failed: ")) << at_cap;
    // This answer states its length, so the length alone refuses it. The chunked one below states
    // none, and its bytes have to be counted as they arrive.
    EXPECT_EQ(text_of({Provider::Lrclib}), "provider failed: response advertises 4194305 bytes, over cap of 4194304");
    EXPECT_EQ(text_of({Provider::Lrclib}), "provider failed: response exceeded body cap of 4194304");
    EXPECT_EQ(text_of({Provider::Lrclib}), "http request failed: HTTP status client error (404 Not Found)");
    // Two redirects are followed.
    const auto followed = search(c, request({Provider::Lrclib}));
    ASSERT_TRUE(followed.found);
    EXPECT_EQ(followed.found->text, "after one redirect");

    // A page sent with a success status gets past the status check and fails only when it is read
    // as JSON.
    const std::string not_json = text_of({Provider::NetEase});
    EXPECT_TRUE(not_json.starts_with("json parsing failed: ")) << not_json;
    const std::string not_utf8 = text_of({Provider::Megalobiz});
    EXPECT_TRUE(not_utf8.starts_with("provider failed: response is not valid utf-8: ")) << not_utf8;
    // These two errors come from the HTTP layer, whose errors can hold the full address, so the
    // peer's own address and the redirect's query are both looked for.
    for (const auto& text : {unavailable, refused}) {
        EXPECT_EQ(text.find("127.0.0.1"), std::string::npos) << text;
        EXPECT_EQ(text.find("usertoken"), std::string::npos) << text;
    }
}

TEST_F(LyricsSearchTest, ASlowAnswerRunsOutOfTimeAndTheNextProviderIsAsked) {
    // The body has 25 characters, so at 100 ms for each it takes about 2.5 seconds. Bytes keep
    // coming the whole time, so only a limit on the total time can end it.
    peer.plan(std::string(R"({"/api/search/pc": [{"body": "{\"result\": {\"songs\": []}}", "byte_delay_ms": 100}],
                              "/api/get/7": [{"json": {"syncedLyrics": "[00:01.00]x"}}],)") +
              kLrclibFound + "}");
    auto s = settings();
    // Well under the time the slow body needs. LRCLIB still succeeds after NetEase has used up its
    // 400 ms, so the limit does not span the whole search.
    s.total_timeout = std::chrono::milliseconds(400);
    const auto outcome = search(client(s), request({Provider::NetEase, Provider::Lrclib}));
    ASSERT_EQ(outcome.failures.size(), 1u);
    EXPECT_EQ(outcome.failures[0].provider, Provider::NetEase);
    EXPECT_EQ(outcome.failures[0].error.kind, SyncedLyricsError::Kind::Http);
    // The failure keeps the HTTP error but not its address, as strip_error_url leaves it.
    EXPECT_FALSE(outcome.failures[0].error.http->url.has_value());
    ASSERT_TRUE(outcome.found);
    EXPECT_EQ(outcome.found->provider, Provider::Lrclib);
}

}  // namespace
}  // namespace larkspin::lyrics_search
