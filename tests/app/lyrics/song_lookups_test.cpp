// Lyrics of songs without a library track, through the commands: the radio
// cache keyed by artist and title, the companion server's lyric versions (from
// its stand-in, through the signed-in profile's client) with the online
// fallback, and files opened from outside the library.
#include <gtest/gtest.h>

#include "app/external_playback/services.hpp"
#include "app/lyrics/companion_lyrics.hpp"
#include "app/lyrics/radio_lyrics.hpp"
#include "app/lyrics/settings.hpp"
#include "core/hash/blake3.hpp"
#include "app/lyrics/companion_remote.hpp"
#include "lyrics_fixture.hpp"
#include "platform/credential_store/credential_store.hpp"
#include "platform/credential_store/value_seal.hpp"
#include "support/companion_server.hpp"
#include "app/commands/lyrics/lyrics_commands.hpp"
#include "app/commands/radio/radio_commands.hpp"
#include "app/commands/remote/remote_commands.hpp"

namespace larkspin::test {
namespace {

// LRCLIB's search finds "[00:01.00]found" for Song by Ann; the others find nothing.
constexpr const char* kFoundByLrclib = R"({
  "/api/search": [{"json": [{"id": 7, "trackName": "Song", "artistName": "Ann", "syncedLyrics": "[00:01.00]found"}]}],
  "/api/get/7": [{"json": {"syncedLyrics": "[00:01.00]found", "plainLyrics": "found"}}],
  "/api/search/pc": [{"json": {"result": {}}}],
  "/search/all": [{"body": "<html><body>nothing</body></html>"}]
})";

// Each command helper sends its own track id (5 for radio, 3 for remote, 9 for files), which comes
// back as track_id in the expected answers.
class SongLookupsTest : public LyricsFixture {
protected:
    void SetUp() override {
        // The base set-up comes first, since the lines below use the command table and the
        // application state it prepares.
        LyricsFixture::SetUp();
        commands::register_file_lyrics_commands(h.table);
        commands::register_lyrics_lookup_commands(h.table);
        commands::register_remote_lyrics_commands(h.table);
        // Starts out empty. use_server later assigns through this same pointer, so the object
        // already handed to the state changes with it and need not be registered again.
        access = std::make_shared<lyrics::CompanionLyricsAccess>();
        h.app->state->manage(access);
        external = std::make_shared<external_playback::Services>();
        external->files = std::make_shared<external_playback::FileSession>();
        h.app->state->manage(external);
    }
    // The companion-server stand-in, with the active profile signed in to it and
    // the lookup reaching it as the program does: through the profile's client.
    void use_server() {
        fs::create_directories(tmp.path() / "companion");
        server = std::make_unique<CompanionServer>(tmp.path() / "companion");
        ASSERT_FALSE(server->base().empty());
        auto seal = std::make_shared<credential_store::ValueSeal>(
            credential_store::CredentialStore::open_owner_only(tmp.path() / "keys"));
        // The seal is registered and used for the sign-in before the client access is built, so
        // that the profile's client finds a signed-in server and can open its stored credentials.
        h.app->state->manage(seal);
        sign_in(*state, *seal, CompanionSignIn{server->base()});
        *access = lyrics::remote_client_access(h.app->state);
    }
    // The arguments are pasted into the JSON without escaping, so artist and title must not
    // contain quotes or backslashes. The same holds for the two helpers below.
    Answer radio(const std::string& artist, const std::string& title, std::int64_t id = 5) {
        return h.call("fetch_radio_lyrics", R"({"artist":")" + artist + R"(","title":")" + title +
                                                R"(","trackId":)" + std::to_string(id) + "}");
    }
    Answer remote(const std::string& remote_id, const std::string& artist = "Ann", const std::string& title = "Song") {
        return h.call("fetch_remote_lyrics", R"({"remoteTrackId":")" + remote_id + R"(","artist":")" + artist +
                                                 R"(","title":")" + title + R"(","durationMs":215000,"trackId":3})");
    }
    Answer file(const fs::path& path, const std::string& title = "Song") {
        return h.call("fetch_file_lyrics", R"({"path":")" + path.string() + R"(","artist":"Ann","title":")" + title +
                                               R"(","trackId":9})");
    }
    // Skips the method up to the first space and compares the start of the path. The prefix
    // "/api/search?" with its question mark counts LRCLIB searches only, as "/api/search/pc"
    // belongs to another provider.
    std::size_t requests_to(std::string_view prefix) const {
        std::size_t n = 0;
        for (const auto& line : peer.request_lines())
            if (line.substr(line.find(' ') + 1).rfind(prefix, 0) == 0) ++n;
        return n;
    }
    std::string radio_row(const std::string& key) {
        return value("SELECT artist || '|' || title || '|' || content || '|' || format || '|' || source || '|' || "
                     "ifnull(provider, 'NULL') FROM app.radio_lyrics WHERE artist_title_key = ?",
                     key)
            .value_or("<none>");
    }

    std::shared_ptr<lyrics::CompanionLyricsAccess> access;
    std::shared_ptr<external_playback::Services> external;
    // Null until use_server runs, so tests that skip it have no companion server.
    std::unique_ptr<CompanionServer> server;
};

TEST(RadioLyricsKey, CaseAndSurroundingSpaceFallOntoOneKey) {
    namespace radio = lyrics::radio;
    // Lower-casing covers accented letters, and trimming covers the no-break space at the end of
    // the title.
    EXPECT_EQ(radio::artist_title_key("  \u00c9dith PIAF ", "La Vie\u00a0"), radio::artist_title_key("\u00e9dith piaf", "la vie"));
    // Pins the exact recipe: artist and title in lower case, joined by the byte 1F, then hashed. A
    // change to it would leave rows that are already stored under keys no longer looked up.
    EXPECT_EQ(radio::artist_title_key("Ann", "Song"), blake3::hex(blake3::hash(std::string_view("ann\x1fsong"))));
    // The separator keeps the two fields apart. Joined with a space or nothing, different pairs
    // could give the same key.
    EXPECT_NE(radio::artist_title_key("Ann", "Song"), radio::artist_title_key("Ann Song", ""));
}

TEST_F(SongLookupsTest, RadioSongsAreSearchedOnceThenAnsweredFromTheirRow) {
    peer.plan(kFoundByLrclib);
    const std::string found = R"({"track_id":5,"content":"[00:01.00]found","format":"lrc","source":"api","provider":"lrclib"})";
    EXPECT_TRUE(Succeeds(radio(" Ann ", "Song"), found));
    // Taken after the first search, so the differently spelled request below must add nothing to
    // it.
    const auto searched = peer.request_count();
    EXPECT_TRUE(Succeeds(radio("ANN", "  SONG "), found));
    EXPECT_EQ(peer.request_count(), searched) << "the cached row answers";
    // The row keeps the names as the first request spelled them, only trimmed: "Ann", not "ANN" or
    // the lower-case form used for the key.
    EXPECT_EQ(radio_row(lyrics::radio::artist_title_key("ann", "song")), "Ann|Song|[00:01.00]found|lrc|api|lrclib");
    EXPECT_TRUE(Succeeds(radio("   ", "Song"), "null"));
}

TEST_F(SongLookupsTest, RadioCachesADefiniteMissButNotAnIncompleteOne) {
    // Every provider answers that it has nothing: a miss row, never searched again.
    EXPECT_TRUE(Succeeds(radio("Nobody", "Nothing"), "null"));
    // A miss is stored as a row with empty content and no provider. That row is what keeps the
    // next request from searching again.
    EXPECT_EQ(radio_row(lyrics::radio::artist_title_key("Nobody", "Nothing")), "Nobody|Nothing||plain|api|NULL");
    const auto after_miss = peer.request_count();
    EXPECT_TRUE(Succeeds(radio("nobody", "nothing"), "null"));
    EXPECT_EQ(peer.request_count(), after_miss);

    // One provider fails: nothing stored, the next request searches again.
    peer.plan(R"({"/api/search": [{"json": []}], "/api/search/pc": [{"status": 503, "body": "down"}],
                  "/search/all": [{"body": "<html></html>"}]})");
    // Provider health is remembered between requests. It is cleared so that results from the
    // search above do not decide which providers are asked here.
    lyrics::lyrics_providers::reset_health_for_tests();
    EXPECT_TRUE(Succeeds(radio("Someone", "Partial"), "null"));
    // With one provider answering 503, it is unknown whether the song has lyrics. A miss row would
    // wrongly make that final.
    EXPECT_EQ(radio_row(lyrics::radio::artist_title_key("Someone", "Partial")), "<none>");
    const auto after_partial = peer.request_count();
    // Cleared again, so that the 503 just received does not keep the next request from being sent,
    // which the count below relies on.
    lyrics::lyrics_providers::reset_health_for_tests();
    EXPECT_TRUE(Succeeds(radio("Someone", "Partial"), "null"));
    EXPECT_GT(peer.request_count(), after_partial);

    // Offline: the cached rows still answer, an uncached song sends nothing.
    offline::set_offline(true);
    const auto before_offline = peer.request_count();
    EXPECT_TRUE(Succeeds(radio("Fresh", "Song"), "null"));
    EXPECT_EQ(peer.request_count(), before_offline);
}

TEST_F(SongLookupsTest, ServerLyricsPreferTheFullyTimedVersion) {
    use_server();
    // The unsynced version comes first and must be passed over. The slash in the id is sent as %2F
    // so that it stays one path segment. The last line is given as an array, which is read by
    // position like the objects beside it.
    server->plan(R"({"GET /api/v2/tracks/a%2Fb/lyrics": [{"bearer": true, "json": {"structuredLyrics": [
        {"synced": false, "line": [{"value": "plain one"}]},
        {"synced": true, "line": [{"start": 75120, "value": "first"}, {"value": "  "}, [3600000, "late"]]}]}}]})");
    const auto searched = peer.request_count();
    // A start of 75120 ms is 1 minute 15.12 seconds, hence [01:15.12]. Minutes run on past 59, so
    // 3600000 ms becomes [60:00.00]. The blank line has no start time, yet the version still
    // counts as fully timed, and the line is kept without a stamp.
    EXPECT_TRUE(Succeeds(remote("a/b"), R"({"track_id":3,"content":"[01:15.12]first\n  \n[60:00.00]late","format":"lrc","source":"api"})"));
    EXPECT_EQ(server->request_lines(), std::vector<std::string>{"GET /api/v2/tracks/a%2Fb/lyrics"});
    EXPECT_EQ(peer.request_count(), searched) << "the server's lyrics answer without an online search";
}

TEST_F(SongLookupsTest, AnExpiredTokenIsRefreshedOnceForTheServersLyrics) {
    use_server();
    // Makes the access token invalid after the sign-in, so the first request with it fails and the
    // client has to renew it.
    server->control("expire");
    server->plan(R"({"GET /api/v2/tracks/t9/lyrics": [{"bearer": true, "json": {"structuredLyrics": [
        {"synced": false, "line": [{"value": "words"}]}]}}]})");
    EXPECT_TRUE(Succeeds(remote("t9"), R"({"track_id":3,"content":"words","format":"plain","source":"api"})"));
    const auto lines = server->request_lines();
    ASSERT_FALSE(lines.empty());
    // Only the last request is pinned: after the renewal, the lyrics are asked for again. The
    // requests before it are left open.
    EXPECT_EQ(lines.back(), "GET /api/v2/tracks/t9/lyrics");
}

TEST_F(SongLookupsTest, ServerMissesFallBackToTheProvidersAndNothingIsCached) {
    use_server();
    // Three kinds of miss: the server does not know the track, its lyrics hold only blank lines,
    // or its answer cannot be read. None of them is reported as an error, and each leads to the
    // online search.
    server->plan(R"({"GET /api/v2/tracks/t1/lyrics": [{"status": 404, "json": {"code": "not_found"}}],)"
                 R"("GET /api/v2/tracks/t2/lyrics": [{"json": {"structuredLyrics": [{"line": [{"value": " "}]}]}}],)"
                 R"("GET /api/v2/tracks/t3/lyrics": [{"body": "not json"}]})");
    peer.plan(kFoundByLrclib);
    const std::string fallback = R"({"track_id":3,"content":"[00:01.00]found","format":"lrc","source":"api","provider":"lrclib"})";
    for (const char* id : {"t1", "t2", "t3"}) EXPECT_TRUE(Succeeds(remote(id), fallback)) << id;
    EXPECT_EQ(requests_to("/api/search?"), 3U) << "nothing is cached, so each request searches";
    // A blank artist stops only the online search. The server is still asked by track id, which is
    // the fourth request counted below.
    EXPECT_TRUE(Succeeds(remote("t1", "", "Song"), "null")) << "blank artist: no search";
    EXPECT_EQ(requests_to("/api/search?"), 3U);

    EXPECT_EQ(server->request_count(), 4U);

    // Offline, neither side is contacted: the server's count stays at 4 and the providers' count
    // does not move.
    offline::set_offline(true);
    const auto before = peer.request_count();
    EXPECT_TRUE(Succeeds(remote("t1"), "null"));
    EXPECT_EQ(peer.request_count(), before);
    EXPECT_EQ(server->request_count(), 4U);
}

TEST(CompanionLyricsText, SetsAndStamps) {
    using lyrics::LyricsLineDto;
    using lyrics::StructuredLyricsDto;
    namespace rl = lyrics::remote_lyrics;
    // A synced set with one untimed non-blank line is not fully timed.
    const std::vector<StructuredLyricsDto> partly{{true, {{1000, "a"}, {std::nullopt, "b"}}}};
    EXPECT_EQ(rl::structured_to_text(partly), std::make_optional(std::pair<std::string, bool>{"a\nb", false}));
    // A negative start is raised to zero, so the set remains fully timed.
    const std::vector<StructuredLyricsDto> negative{{true, {{-5, "x"}}}};
    EXPECT_EQ(rl::structured_to_text(negative), std::make_optional(std::pair<std::string, bool>{"[00:00.00]x", true}));
    EXPECT_EQ(rl::structured_to_text({}), std::nullopt);
    // A version with nothing but blank text counts as no lyrics, just like an empty list.
    EXPECT_EQ(rl::structured_to_text({{false, {{std::nullopt, " \t"}}}}), std::nullopt);
    // An id of ".." would be read as a step up in the path, so it yields no path at all. In the
    // next one the space is encoded, while the tilde may stand as it is.
    EXPECT_EQ(rl::lyrics_path(".."), std::nullopt);
    EXPECT_EQ(rl::lyrics_path("a b~"), "/api/v2/tracks/a%20b~/lyrics");
}

TEST(CompanionLyricsRecords, DefaultsArraysAndRefusals) {
    using lyrics::LyricsListDto;
    auto read = [](std::string_view json) { return wire::from_json<LyricsListDto>(json); };
    // Field names must match exactly: the two misspelled keys are ignored as unknown, which leaves
    // the default record. An empty array is a record with no fields given.
    for (const char* empty : {"{}", "[]", R"({"StructuredLyrics":[{"synced":true}],"structured_lyrics":[{}]})"})
        EXPECT_EQ(read(empty), LyricsListDto{}) << empty;
    // Records may come as arrays read by position: true is the synced flag, then come the lines.
    // [1500] leaves the text empty and [] leaves the start unset as well. In the object form, a
    // missing synced flag is false and a null start means no start time.
    auto arrays = read(R"({"structuredLyrics":[[true,[[1500,"Hello"],[1500],[]]],{"line":[{"start":null}]}]})");
    ASSERT_TRUE(arrays) << arrays.error();
    ASSERT_EQ(arrays->structured_lyrics.size(), 2U);
    EXPECT_TRUE(arrays->structured_lyrics[0].synced);
    const std::vector<lyrics::LyricsLineDto> lines{{1500, "Hello"}, {1500, ""}, {std::nullopt, ""}};
    EXPECT_EQ(arrays->structured_lyrics[0].line, lines);
    EXPECT_EQ(arrays->structured_lyrics[1], (lyrics::StructuredLyricsDto{false, {{std::nullopt, ""}}}));
    // Null is accepted for a line's start only, not for the list, the flag or the text. A start
    // must be a whole number, so "1500" and 1500.0 are refused, and a bare number is no record.
    for (const char* bad : {R"({"structuredLyrics":null})", R"({"structuredLyrics":[{"synced":null}]})",
                            R"({"structuredLyrics":[{"line":[{"value":null}]}]})",
                            R"({"structuredLyrics":[{"line":[{"start":"1500"}]}]})",
                            R"({"structuredLyrics":[{"line":[{"start":1500.0}]}]})", "5"})
        EXPECT_FALSE(read(bad)) << bad;
}

TEST_F(SongLookupsTest, OutsideFilesAreReadOnlyWhenQueuedAndNeverStored) {
    // One file carries lyrics in its tags and the other has none, so the second can be answered
    // only from the .lrc file written beside it.
    const fs::path tagged = copy_of("both.mp3", "outside.mp3");
    const fs::path side_only = copy_of("bare.mp3", "side.mp3");
    write_text(music / "side.lrc", "[00:03.00]beside");
    const std::string tag_answer =
        R"({"track_id":9,"content":"[00:01.00]one\n[00:02.00]two","format":"lrc","source":"embedded"})";

    // Not in the queue: only the artist-and-title lookup runs (nothing found).
    EXPECT_TRUE(Succeeds(file(tagged, "Unqueued"), "null"));
    // Being in this queue is what permits the commands to read a file from outside the library.
    // The same tagged file gave null just before.
    external->files->install({tagged, side_only, "lsnet://share/1/x.mp3"}, 0);
    // The doubled separator makes the text differ from the queued path while naming the same file,
    // so the two must not be compared as plain strings.
    const std::string odd_separators = music.string() + "//" + tagged.filename().string();
    EXPECT_TRUE(Succeeds(file(odd_separators, "Tagged"), tag_answer));
    EXPECT_TRUE(Succeeds(file(side_only, "Side"),
                         R"({"track_id":9,"content":"[00:03.00]beside","format":"lrc","source":"lrc_file"})"));
    // This path is queued too, but it names a network share and no local file, so there is nothing
    // to read and the answer is null.
    EXPECT_TRUE(Succeeds(file("lsnet://share/1/x.mp3", "Net"), "null"));
    // Counted after two successful answers from files, which shows that neither was written to the
    // lyrics table.
    EXPECT_EQ(value("SELECT COUNT(*) FROM app.lyrics"), "0");

    // Preference on: the online lookup answers first; a miss there falls back to the file.
    auto pool = state->profile_pool();
    // Set directly in the profile's database, where the file command looks it up on its next call.
    ASSERT_TRUE(lyrics::lyrics_settings::set_prefer_lrclib(**pool, true));
    peer.plan(kFoundByLrclib);
    EXPECT_TRUE(Succeeds(file(tagged, "Song"), R"({"track_id":9,"content":"[00:01.00]found","format":"lrc","source":"api","provider":"lrclib"})"));
    // The planned search result is named "Song", so the title "Other" finds no match online and
    // the file's own tags answer.
    EXPECT_TRUE(Succeeds(file(tagged, "Other"), tag_answer));
}

}  // namespace
}  // namespace larkspin::test
