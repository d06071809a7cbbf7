// The lyrics commands of library tracks end to end: the order of the sources
// (tags, sidecar, description, LRCLIB, the fallback chain), what the cache keeps
// (hits, complete and partial misses), the LRCLIB back-off, offline mode,
// excluded genres and the refetch by provider.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/lyrics/fetch.hpp"
#include "core/base/clock.hpp"
#include "lyrics_fixture.hpp"
#include "support/tool_output.hpp"

namespace larkspin::test {
namespace {

constexpr const char* kLrc = "[00:01.00]one\n[00:02.00]two";

class FetchPipelineTest : public LyricsFixture {
protected:
    // Counts the requests for exactly this path, whatever their query. "GET
    // /api/get?artist_name=Ann" is cut after the first space and before the "?" to "/api/get"; a
    // line without a query is kept to its end. As the whole path is compared, "/api/search"
    // doesn't count "/api/search/pc".
    std::size_t requests_to(std::string_view path) const {
        const auto lines = peer.request_lines();
        return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            const auto target = line.substr(line.find(' ') + 1);
            return target.substr(0, target.find('?')) == path;
        }));
    }
    // Builds the expected answer as JSON text. content_json goes in as it is, so it must bring its
    // own quotes and escapes; rest holds further members and must start with a comma.
    std::string result(std::int64_t id, std::string_view content_json, std::string_view format, std::string_view source,
                       std::string_view rest = "") const {
        return R"({"track_id":)" + std::to_string(id) + R"(,"content":)" + std::string(content_json) +
               R"(,"format":")" + std::string(format) + R"(","source":")" + std::string(source) + "\"" +
               std::string(rest) + "}";
    }
    // The columns of the lyrics row of `hash` in app.db, read by the sqlite3 tool
    // ("|" between columns, NULL for NULL).
    std::string sqlite(const std::string& columns, const std::string& hash) const {
        // The sqlite3 shell first tries the value of .param set as an SQL expression and takes it
        // as text when that fails. Hashes such as h-online therefore work without quotes, while
        // one made of digits alone would be bound as a number.
        auto out = tool_output({"sqlite3", "-nullvalue", "NULL", state->app_pool().database_path().string(),
                                ".param set @h " + hash, "SELECT " + columns + " FROM lyrics WHERE file_hash = @h"});
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
};

TEST_F(FetchPipelineTest, EachSourceInItsOrderThenTheCacheAnswers) {
    const auto tagged = track(copy_of("both.mp3", "tagged.mp3"), "h-tagged");
    const auto beside = track(copy_of("bare.mp3", "beside.mp3"), "h-beside");
    // The sidecar lies in a Lyrics folder beside the track and has its extension in capitals; both
    // must still be found.
    write_text(music / "Lyrics" / "beside.LRC", "[00:03.00]from the side\n[00:04.00]file");
    // A description of four lines counts as lyrics, while TagLyricsFollowTheirFieldOrder shows
    // that three lines do not.
    const auto described = track(copy_of("desc4.flac", "described.flac"), "h-described");
    const auto online = track(copy_of("bare.flac", "online.flac"), "h-online", "Song", "Ann; Bo", 1001);
    peer.plan(
        R"({"/api/get": [{"json": {"instrumental": false, "plainLyrics": "p", "syncedLyrics": "[00:05.00]net"}}]})");

    EXPECT_TRUE(Succeeds(h.call("fetch_lyrics", id_args(tagged)),
                         result(tagged, R"("[00:01.00]one\n[00:02.00]two")", "lrc", "embedded")));
    EXPECT_TRUE(Succeeds(h.call("fetch_lyrics", id_args(beside)),
                         result(beside, R"("[00:03.00]from the side\n[00:04.00]file")", "lrc", "lrc_file")));
    EXPECT_TRUE(Succeeds(h.call("fetch_lyrics", id_args(described)),
                         result(described, R"("a\nb\nc\nd")", "plain", "embedded")));
    // The three tracks with a local source were answered without any request, so the single
    // request counted below belongs to the online track.
    EXPECT_EQ(peer.request_count(), 0U);

    EXPECT_TRUE(Succeeds(h.call("fetch_lyrics", id_args(online)),
                         result(online, R"("[00:05.00]net")", "lrc", "api", R"(,"provider":"lrclib")")));
    const auto lines = peer.request_lines();
    ASSERT_EQ(lines.size(), 1U);
    // The first of two artists, the duration rounded up to whole seconds.
    EXPECT_EQ(lines[0], "GET /api/get?artist_name=Ann&track_name=Song&duration=2");

    // From the cache now: no further request, and get_lyrics sees the same row.
    EXPECT_TRUE(Succeeds(h.call("fetch_lyrics", id_args(online)),
                         result(online, R"("[00:05.00]net")", "lrc", "api", R"(,"provider":"lrclib")")));
    EXPECT_TRUE(Succeeds(h.call("get_lyrics", id_args(tagged)),
                         result(tagged, R"("[00:01.00]one\n[00:02.00]two")", "lrc", "embedded")));
    EXPECT_EQ(peer.request_count(), 1U);
    EXPECT_EQ(sqlite("format, source, provider", "h-online"), "lrc|api|lrclib");
    // No track has this id: the answer is null, not an error.
    EXPECT_TRUE(Succeeds(h.call("fetch_lyrics", id_args(9999)), "null"));
}

TEST_F(FetchPipelineTest, TagLyricsFollowTheirFieldOrder) {
    struct Case {
        const char* fixture;
        const char* name;
        const char* answer;  // content JSON, or null
    };
    const Case cases[] = {
        {"both.mp3", "a.mp3", R"("[00:01.00]one\n[00:02.00]two")"},      // TXXX SYNCEDLYRICS before USLT
        {"lower.mp3", "b.mp3", nullptr},                                 // TXXX descriptions match exactly
        {"blank.mp3", "c.mp3", R"("custom words")"},                     // a blank USLT gives way to the custom fields
        {"synced.flac", "d.flac", R"("[00:01.00]one\n[00:02.00]two")"},  // Vorbis keys in any case
        {"lyr.m4a", "e.m4a", R"("mp4 words")"},
        {"desc3.flac", "f.flac", nullptr},  // three lines are no lyrics
    };
    // With the network out of play, a null below can only mean that the local sources gave
    // nothing.
    musixmatch::set_enabled(false);
    offline::set_offline(true);  // only the local sources
    for (const auto& c : cases) {
        // Each case gets its own hash, because cached lyrics are kept by file hash and a shared
        // one would let an earlier case answer a later one.
        const auto id = track(copy_of(c.fixture, c.name), std::string("h-") + c.name);
        const auto answer = h.call("fetch_lyrics", id_args(id));
        if (c.answer == nullptr) {
            EXPECT_TRUE(Succeeds(answer, "null")) << c.fixture;
        } else {
            // The expected content is JSON and starts with its quote, so a time stamp shows as "[
            // at the front; anything else is plain.
            const std::string format = std::string(c.answer).starts_with("\"[") ? "lrc" : "plain";
            EXPECT_TRUE(Succeeds(answer, result(id, c.answer, format, "embedded"))) << c.fixture;
        }
    }
}

TEST_F(FetchPipelineTest, MissesAreCachedForGoodOrForAWeekAndASidecarFillsThemLater) {
    // The clock is fixed so that the stored retry time can be compared to the millisecond.
    clock::ScopedTestClock at(1'800'000'000'000);
    const auto complete = track(music / "complete.mp3", "h-complete");
    EXPECT_TRUE(Succeeds(h.call("fetch_lyrics", id_args(complete)), result(complete, R"("")", "plain", "api")));
    // All providers answered and none had lyrics, so the miss is complete: an empty text with no
    // retry time, which time alone does not end.
    EXPECT_EQ(sqlite("content, format, source, retry_after", "h-complete"), "|plain|api|NULL");

    // NetEase cannot answer: the miss is partial and looked up again in a week.
    peer.plan(R"({"/api/get": [{"status": 404, "json": {}}], "/api/search": [{"json": []}],
                  "/api/search/pc": [{"status": 503, "body": "down"}], "/search/all": [{"body": "<html></html>"}]})");
    const auto partial = track(music / "partial.mp3", "h-partial");
    EXPECT_TRUE(Succeeds(h.call("fetch_lyrics", id_args(partial)), result(partial, R"("")", "plain", "api")));
    // 604,800,000 ms is 7 x 24 x 3600 x 1000, one week after the time of the lookup.
    EXPECT_EQ(sqlite("retry_after", "h-partial"), std::to_string(1'800'000'000'000 + 604'800'000));

    // A recorded miss is answered as it stands, until a sidecar file appears.
    EXPECT_TRUE(Succeeds(h.call("get_lyrics", id_args(complete)), result(complete, R"("")", "plain", "api")));
    // The spaces and the line feed around the text are trimmed. The row of the miss is
    // overwritten, so it now names the file as its source.
    write_text(music / "complete.txt", "  found later  \n");
    EXPECT_TRUE(
        Succeeds(h.call("get_lyrics", id_args(complete)), result(complete, R"("found later")", "plain", "lrc_file")));
    EXPECT_EQ(sqlite("source, provider, retry_after", "h-complete"), "lrc_file|NULL|NULL");

    // The partial miss stops being served once its week is over.
    EXPECT_TRUE(Succeeds(h.call("get_lyrics", id_args(partial)), result(partial, R"("")", "plain", "api")));
    // This lands exactly on the stored retry time: the row stops being served at that millisecond,
    // not one later. get_lyrics then answers null and not the old empty text.
    at.advance(604'800'000);
    EXPECT_TRUE(Succeeds(h.call("get_lyrics", id_args(partial)), "null"));
}

TEST_F(FetchPipelineTest, AnUnreachableLrclibIsLeftAloneForTenMinutesAndAFailedChainCachesNoMiss) {
    clock::ScopedTestClock at(1'800'000'000'000);
    peer.plan(R"({"/api/get": [{"status": 503, "body": "busy"}], "/api/search": [{"json": []}],
                  "/api/search/pc": [{"json": {"result": {}}}], "/search/all": [{"body": "<html></html>"}]})");
    const auto first = track(music / "first.mp3", "h-first");
    const auto second = track(music / "second.mp3", "h-second");
    // The other providers are planned to answer with no result, yet the caller gets LRCLIB's error
    // and not a miss.
    EXPECT_TRUE(Fails(h.call("fetch_lyrics", id_args(first)),
                      R"x("LRCLIB request failed: HTTP status server error (503 Service Unavailable)")x"));
    EXPECT_TRUE(Fails(h.call("fetch_lyrics", id_args(second)),
                      R"("LRCLIB is unreachable; it is tried again in a few minutes")"));
    // The second track failed from the back-off alone, as the count is still that of the first
    // track's request.
    EXPECT_EQ(requests_to("/api/get"), 1U);
    // A stored miss would answer later fetches with an empty text, and the track would not be
    // looked up again when LRCLIB is back.
    EXPECT_EQ(value("SELECT COUNT(*) FROM app.lyrics"), "0");
    // 600,000 ms is ten minutes, and exactly that is enough for a new request. It fails too, which
    // starts another back-off, so the clock moves on once more before the third track.
    at.advance(600'000);
    EXPECT_FALSE(h.call("fetch_lyrics", id_args(second)).ok);
    EXPECT_EQ(requests_to("/api/get"), 2U);

    // Every provider of the chain failing after an LRCLIB miss: null, nothing cached.
    at.advance(600'000);
    // Provider health is kept outside the fixture's objects; clearing it lets the third track
    // depend on the new plan alone.
    lyrics::lyrics_providers::reset_health_for_tests();
    // LRCLIB's 404 is a real answer, that it has no such song, but no other provider answers at
    // all. In the partial miss of the test before, only one of them failed, and that miss was
    // cached with a retry time.
    peer.plan(R"({"/api/get": [{"status": 404, "json": {}}], "/api/search": [{"status": 500, "body": "x"}],
                  "/api/search/pc": [{"status": 500, "body": "x"}], "/search/all": [{"status": 500, "body": "x"}]})");
    const auto third = track(music / "third.mp3", "h-third");
    EXPECT_TRUE(Succeeds(h.call("fetch_lyrics", id_args(third)), "null"));
    EXPECT_EQ(value("SELECT COUNT(*) FROM app.lyrics"), "0");
}

TEST_F(FetchPipelineTest, OfflineNothingIsSentAndWithPreferLrclibTheLocalSourcesStillAnswer) {
    const auto tagged = track(copy_of("both.mp3", "tagged.mp3"), "h-tagged");
    const auto bare = track(music / "bare.mp3", "h-bare");
    offline::set_offline(true);
    EXPECT_TRUE(Succeeds(h.call("fetch_lyrics", id_args(bare)), "null"));
    // Preferring LRCLIB must not end the search when it can't be asked: the tags still answer.
    ASSERT_TRUE(Succeeds(h.call("set_prefer_lrclib", R"({"enabled":true})"), "null"));
    EXPECT_TRUE(Succeeds(h.call("fetch_lyrics", id_args(tagged)),
                         result(tagged, R"("[00:01.00]one\n[00:02.00]two")", "lrc", "embedded")));
    EXPECT_EQ(peer.request_count(), 0U);
    EXPECT_EQ(host->listings(), 0U);
    // Being offline says nothing about whether lyrics exist, so no miss is stored; a stored one
    // would be served once the network is back.
    EXPECT_EQ(value("SELECT COUNT(*) FROM app.lyrics WHERE file_hash = 'h-bare'"), "0");
}

TEST_F(FetchPipelineTest, AnExcludedGenreIsLeftAloneUntilARefetch) {
    const auto id = track(music / "beats.mp3", "h-beats");
    insert("INSERT INTO genre (name, canonical_name) VALUES ('Rock', 'rock'), ('Chillhop / LoFi', 'chillhop lofi')");
    // Links the track to both genres in the table, so the excluded one has to be found beside one
    // that is not. The answer carries its display name, not the canonical one.
    insert("INSERT INTO track_genre (track_id, genre_id) SELECT ?, id FROM genre", id);
    EXPECT_TRUE(Succeeds(h.call("lyrics_excluded_genre", id_args(id)), R"("Chillhop / LoFi")"));
    EXPECT_TRUE(Succeeds(h.call("fetch_lyrics", id_args(id)), "null"));
    EXPECT_EQ(peer.request_count(), 0U);
    // Asking for a refetch overrides the excluded genre. The miss it leaves in the cache is the
    // row that the last question below meets.
    EXPECT_TRUE(Succeeds(h.call("refetch_lyrics", id_args(id)), result(id, R"("")", "plain", "api")));
    EXPECT_EQ(requests_to("/api/get"), 1U);
    // A cached row (here a miss) ends the genre question.
    EXPECT_TRUE(Succeeds(h.call("lyrics_excluded_genre", id_args(id)), "null"));
}

TEST_F(FetchPipelineTest, RefetchForgetsTheRowThenAsksTheNamedProviderAlone) {
    const auto id = track(copy_of("both.mp3", "tagged.mp3"), "h-tagged");
    ASSERT_TRUE(h.call("fetch_lyrics", id_args(id)).ok);
    // The unknown name is an error, but the row cached by the fetch above is gone all the same:
    // the row is deleted before the provider's name is checked.
    EXPECT_TRUE(Fails(h.call("refetch_lyrics", R"({"trackId":)" + std::to_string(id) + R"(,"provider":"Genius"})"),
                      R"("unknown lyrics provider: Genius")"));
    EXPECT_EQ(value("SELECT COUNT(*) FROM app.lyrics"), "0");

    // The file has lyrics in its tags, yet the answer is empty: with a provider named, neither the
    // tags nor LRCLIB are consulted. The miss keeps the provider's name, unlike one found by the
    // whole chain.
    EXPECT_TRUE(Succeeds(h.call("refetch_lyrics", R"({"trackId":)" + std::to_string(id) + R"(,"provider":"net_ease"})"),
                         result(id, R"("")", "plain", "api", R"(,"provider":"net_ease")")));
    EXPECT_EQ(requests_to("/api/search/pc"), 1U);
    EXPECT_EQ(requests_to("/api/get"), 0U);

    // A plug-in named while offline: null, and the row is gone already.
    offline::set_offline(true);
    EXPECT_TRUE(Succeeds(h.call("refetch_lyrics", R"({"trackId":)" + std::to_string(id) + R"(,"provider":"plugin:x"})"),
                         "null"));
    // The row deleted here is the miss that the net_ease refetch has just stored.
    EXPECT_EQ(value("SELECT COUNT(*) FROM app.lyrics"), "0");
    EXPECT_TRUE(Succeeds(h.call("refetch_lyrics", R"({"trackId":9999})"), "null"));
}

TEST_F(FetchPipelineTest, WhatLrclibAnswersIsStoredAsItSays) {
    struct Case {
        const char* answer;  // the LRCLIB record
        const char* content_json;
        const char* format;
    };
    // An instrumental record gives an empty text even when it carries both kinds of lyrics. Synced
    // lyrics of blanks alone give way to the plain ones, which keep their outer spaces, unlike the
    // text of a sidecar file. Otherwise the synced lyrics win.
    const Case cases[] = {
        {R"({"instrumental": true, "plainLyrics": "la", "syncedLyrics": "[00:01.00]la"})", R"("")", "plain"},
        {R"({"instrumental": false, "plainLyrics": " kept as sent ", "syncedLyrics": "  \n "})", R"(" kept as sent ")",
         "plain"},
        {R"({"instrumental": false, "plainLyrics": null, "syncedLyrics": "[00:01.00]la"})", R"("[00:01.00]la")", "lrc"},
    };
    int n = 0;
    for (const auto& c : cases) {
        peer.plan(std::string(R"({"/api/get": [{"json": )") + c.answer + "}]}");
        // A new number gives each case its own file and hash, so the row cached for the case
        // before can't answer this one.
        ++n;
        const auto id = track(music / ("l" + std::to_string(n) + ".mp3"), "h-l" + std::to_string(n));
        EXPECT_TRUE(Succeeds(h.call("fetch_lyrics", id_args(id)),
                             result(id, c.content_json, c.format, "api", R"(,"provider":"lrclib")")))
            << c.answer;
    }
    // Without an artist LRCLIB is never asked.
    const auto nameless = track(music / "nameless.mp3", "h-nameless", "Song", std::nullopt);
    // The cases above have already sent requests to this path, so the count is compared with its
    // value before the call and not with zero.
    const auto before = requests_to("/api/get");
    EXPECT_TRUE(Succeeds(h.call("fetch_lyrics", id_args(nameless)), "null"));
    EXPECT_EQ(requests_to("/api/get"), before);
}

// Any started second counts as a whole one: 1 and 1000 ms both give 1, and 1001 gives 2, the value
// sent in the request for the online track above. A negative duration gives 0.
TEST(LrclibDuration, WholeSecondsRoundedUp) {
    using lyrics::lyrics_fetch::lrclib_duration_secs;
    EXPECT_EQ(lrclib_duration_secs(-5), 0U);
    EXPECT_EQ(lrclib_duration_secs(0), 0U);
    EXPECT_EQ(lrclib_duration_secs(1), 1U);
    EXPECT_EQ(lrclib_duration_secs(1000), 1U);
    EXPECT_EQ(lrclib_duration_secs(1001), 2U);
}

}  // namespace
}  // namespace larkspin::test
