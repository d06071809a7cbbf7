// The search's own client: the redirect rule over the services' hosts, the
// message form of addresses, the check of an address a service hands back,
// the LRCLIB records, and the process's one client.
#include "core/lyrics_search/client.hpp"

#include <gtest/gtest.h>

#include "core/lyrics_search/lrclib.hpp"
#include "core/lyrics_search/lrclib_records.hpp"
#include "core/lyrics_search/url_check.hpp"

namespace larkspin::lyrics_search {
namespace {

// Puts literal addresses, hand-built errors and JSON texts through the client's pure functions, so
// no test here opens a connection. The redirect rule and the address check give either a pass or
// an error, and the record readers give either records or a message. Expected error texts are
// mostly compared word for word, so rewording a message in the code means changing it here too.
TEST(LyricsRedirect, FollowsOnlyTheServicesHostsAndAtMostTwice) {
    const RedirectHosts hosts = redirect_hosts(SearchSettings{});
    struct Case {
        const char* target;
        // Becomes the length of the chain of addresses already requested, the first one included.
        // So 1 is the first redirect, 2 the second and still followed, and 3 is refused even
        // though the target is lrclib.net.
        std::size_t requested;
        std::string outcome;  // "follow" or the error
    };
    // The host rules differ by service: a.b.musixmatch.com passes but bare musixmatch.com does
    // not, and music.163.com passes but 163.com does not. A suffix has to begin at a dot, or
    // evilgenius.com would pass as genius.com.
    const Case cases[] = {
        {"https://lrclib.net/api/get/1", 1, "follow"},
        {"https://api.genius.com/x", 2, "follow"},
        {"https://www.genius.com/x", 1, "follow"},
        {"https://a.b.musixmatch.com/x", 1, "follow"},
        {"https://music.163.com/x", 1, "follow"},
        {"https://163.com/x", 1, "redirect to disallowed host: 163.com"},
        {"https://www.megalobiz.com/x", 1, "follow"},
        {"https://megalobiz.com/x", 1, "redirect to disallowed host: megalobiz.com"},
        {"https://musixmatch.com/x", 1, "redirect to disallowed host: musixmatch.com"},
        {"https://evilgenius.com/x", 1, "redirect to disallowed host: evilgenius.com"},
        {"https://LRCLIB.net/x", 1, "follow"},  // the URL reader lower-cases hosts
        {"http://127.0.0.2:8080/x", 1, "redirect to disallowed host: 127.0.0.2"},
        {"https://lrclib.net/x", 3, "too many redirects"},
        {"mailto:someone", 1, "redirect target has no host"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> chain(c.requested, "https://lrclib.net/api/search");
        const auto decided = lyrics_redirect(http::RedirectAttempt{c.target, chain}, hosts);
        EXPECT_EQ(decided ? std::string("follow") : decided.error(), c.outcome) << c.target;
    }
}

TEST(LyricsUrls, MessagesShowNoQueryAndServiceAddressesAreChecked) {
    // User name, password, query and fragment go; the port and the path stay.
    EXPECT_EQ(url_for_message("https://user:pw@apic.example:8443/ws/1.1/track.search?usertoken=SECRET#x"),
              "https://apic.example:8443/ws/1.1/track.search");
    EXPECT_EQ(url_for_message("not a url"), "<unparseable url>");

    const std::vector<std::string> allowed = {"genius.com", "www.genius.com"};
    EXPECT_TRUE(validate_url("https://genius.com/Song-lyrics", allowed));
    // The list is matched by the whole host: api.genius.com is refused although genius.com is
    // listed. The refusal texts carry the address as it was given.
    const std::pair<const char*, const char*> refused[] = {
        {"https://api.genius.com/x", "provider failed: url https://api.genius.com/x host api.genius.com not in allowlist"},
        {"ftp://genius.com/x", "provider failed: url ftp://genius.com/x uses unsupported scheme ftp"},
        {"/relative", "provider failed: invalid url /relative: relative URL without a base"},
    };
    for (const auto& [url, text] : refused) {
        const auto checked = validate_url(url, allowed);
        // Ends the test before error() is read, since a passed address holds no error.
        ASSERT_FALSE(checked) << url;
        EXPECT_EQ(checked.error().display(), text);
    }
}

TEST(LyricsErrors, DisplayTheirKindBeforeTheirText) {
    EXPECT_EQ(provider_unreachable("").display(), "provider unreachable: ");
    EXPECT_EQ(provider_failed("x").display(), "provider failed: x");
    EXPECT_EQ(json_error("y").display(), "json parsing failed: y");
    http::Error e;
    // The address sits in two places, inside the text and in the url field, and stripping has to
    // clear both. The cause is kept and joined after a colon.
    e.text = "error sending request for url (https://apic.example/ws?usertoken=SECRET)";
    e.url = "https://apic.example/ws?usertoken=SECRET";
    e.causes = {"connection refused"};
    const auto stripped = strip_error_url(http_error(e));
    EXPECT_FALSE(stripped.http->url);
    EXPECT_EQ(stripped.display(), "http request failed: error sending request: connection refused");
}

TEST(LrclibRecords, ReadTheSearchAndLookupAnswers) {
    // Covers both record forms: objects, where an unknown key is skipped and syncedLyrics may be
    // missing, and an array read by position as id, track, artist, synced lyrics.
    const auto tracks = read_search_tracks(R"([{"id": "abc", "trackName": "T", "artistName": "A", "extra": [1]},
                                               {"id": null, "trackName": "T", "artistName": "A", "syncedLyrics": null},
                                               [123, "T2", "A2", "[00:01.00]x"]])");
    ASSERT_TRUE(tracks) << tracks.error();
    ASSERT_EQ(tracks->size(), 3u);
    // A text id stays as it is, a number becomes its digits, and null gives no id.
    EXPECT_EQ(lrclib::id_text((*tracks)[0].id), "abc");
    EXPECT_EQ(lrclib::id_text((*tracks)[1].id), std::nullopt);
    EXPECT_EQ(lrclib::id_text((*tracks)[2].id), "123");
    EXPECT_EQ((*tracks)[2].synced_lyrics, "[00:01.00]x");

    const auto missing = read_search_tracks(R"([{"id": 1, "trackName": "T"}])");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("artistName"), std::string::npos) << missing.error();
    // An object may leave syncedLyrics out, but an array must fill all four positions.
    const auto short_array = read_search_tracks(R"([[1, "T", "A"]])");
    ASSERT_FALSE(short_array);
    EXPECT_NE(short_array.error().find("struct SearchTrack with 4 elements"), std::string::npos) << short_array.error();
    // A repeated key refuses the answer; neither value wins.
    const auto twice = read_search_tracks(R"([{"id": 1, "id": 2, "trackName": "T", "artistName": "A"}])");
    EXPECT_FALSE(twice);

    // Every lookup field is optional, so an empty object equals a default record.
    EXPECT_EQ(read_get_track("{}"), GetTrack{});
    const auto short_get = read_get_track(R"(["x"])");
    ASSERT_FALSE(short_get);
    EXPECT_NE(short_get.error().find("struct GetTrack with 2 elements"), std::string::npos) << short_get.error();
    // A complete object followed by more text is refused.
    EXPECT_FALSE(read_get_track(R"({"plainLyrics": "x"} trailing)"));
}

}  // namespace
}  // namespace larkspin::lyrics_search
