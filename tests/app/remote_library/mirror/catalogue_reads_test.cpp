// The server catalogue reads: search, album and artist detail against the
// stand-in, what they cache, how they mark favourites, and what they refuse
// before asking the server.
#include <gtest/gtest.h>

#include <thread>

#include "app/profiles/lifecycle.hpp"
#include "app/remote_library/mirror/catalogue_reads.hpp"
#include "app/remote_library/mirror/mirror_fixture.hpp"
#include "app/remote_library/mirror/view_records.hpp"
#include "app/state/activation.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::test {
namespace {

// A plain message, unlike the walk's coded refusal.
constexpr std::string_view kOffline = R"("offline mode is enabled")";

// The peer offers a small generated catalogue while the local mirror starts without tracks, so
// each row a test finds in remote_track was put there by the read it made.
class CatalogueReadsTest : public MirrorTest {
protected:
    void SetUp() override {
        MirrorTest::SetUp();
        generated(R"({"libraries":1,"artists":2,"albums":2,"tracks_per_album":3})");
        // The second favourite is an album entry that bears the id of a track, t-1-3. A lookup
        // that ignored entity_type would star that track by mistake.
        put("INSERT INTO remote_favorite (entity_type, entity_id, starred_at) VALUES ('track', 't-1-2', 0), "
            "('album', 't-1-3', 0)");
    }
    std::vector<std::string> lines() const { return peer->request_lines(); }
};

// The mirror's answers with every key written, absent values as null.
TEST(CatalogueRecords, KeysInOrderWithAbsentValuesNull) {
    namespace mirror = remote_library::mirror;
    EXPECT_EQ(wire::to_json(mirror::CatalogueStats{5, 4, 30, 2, 1, std::nullopt}),
              R"({"albums":5,"albums_mirrored":4,"tracks":30,"artists":2,"libraries":1,"mirrored_at":null})");
    // Only the flag is set, so the expected text also fixes the defaults: every counter zero and
    // cancelled false.
    mirror::CatalogueMirrorReport busy;
    busy.already_running = true;
    EXPECT_EQ(wire::to_json(busy),
              R"({"albums_seen":0,"albums_walked":0,"artists_seen":0,"tracks_mirrored":0,"orphans_mirrored":0,)"
              R"("removed":0,"libraries":0,"feed_applied":0,"feed_unlinked":0,"cancelled":false,)"
              R"("already_running":true})");
    // An album without tracks is written with an empty array, not null, unlike its absent scalar
    // values.
    EXPECT_EQ(wire::to_json(mirror::RemoteAlbumDetail{"al-1", "LP", std::nullopt, std::nullopt, std::nullopt, 1999, {}}),
              R"({"id":"al-1","title":"LP","artist":null,"artist_id":null,"artwork_hash":null,"year":1999,"tracks":[]})");
}

// A song's line carries what the server sent, not what the cache stores: no
// title stays null and a negative duration stays negative.
TEST(CatalogueLines, ASongLineKeepsTheServersValues) {
    remote::SongItem song;
    song.id = "s-1";
    song.artist = "Art";
    song.duration_ms = -5;
    EXPECT_EQ(wire::to_json(remote_library::mirror::catalogue::track_dto_from_row(song)),
              R"({"id":"s-1","title":null,"artist":"Art","artist_id":null,"album":null,"album_id":null,)"
              R"("duration_ms":-5,"artwork_hash":null,"starred":false})");
}

TEST_F(CatalogueReadsTest, SearchSendsTheTrimmedQueryAndCachesEverySong) {
    // The \t is a JSON escape that decodes to a real tab. Trimming leaves "Track t-1", whose inner
    // space is sent as a plus sign in the query string.
    const auto hits = call("remote_search_catalogue", R"({"query":"  Track t-1 \t"})");
    ASSERT_TRUE(hits.ok) << hits.json;
    auto list = wire::Value::parse(hits.json);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 3u);
    // The hits include t-1-2, which is a track favourite, and still none is starred: search does
    // not mark favourites, album detail does.
    for (const auto& hit : list->elements()) EXPECT_EQ(hit["starred"].dump(), "false");
    EXPECT_EQ(lines(), std::vector<std::string>{"GET /api/v2/search?q=Track+t-1&limit=50"});
    // Three rows are cached with in_catalogue at 0, so a song merely seen in a search is not
    // counted as part of the mirrored catalogue.
    EXPECT_EQ(sql("SELECT count(*), sum(in_catalogue) FROM remote_track"), "3|0");

    // Blank queries ask nobody, offline or signed out alike.
    offline::set_offline(true);
    sign_out(*state);
    EXPECT_TRUE(Succeeds(call("remote_search_catalogue", R"({"query":" \t "})"), "[]"));
    // The profile is signed out as well, but the message is about offline mode, so that check
    // comes first.
    EXPECT_TRUE(Fails(call("remote_search_catalogue", R"({"query":"x"})"), std::string(kOffline)));
    // Still the one request from the first search; neither the blank nor the refused query reached
    // the peer.
    EXPECT_EQ(lines().size(), 1u);
}

TEST_F(CatalogueReadsTest, AlbumDetailCachesItsSongsAndStarsTrackFavouritesOnly) {
    const auto album = call("remote_get_album", R"({"albumId":"album-1"})");
    ASSERT_TRUE(album.ok) << album.json;
    auto read = wire::Value::parse(album.json);
    ASSERT_TRUE(read);
    EXPECT_EQ((*read)["title"].dump(), R"("Album 1")");
    EXPECT_EQ((*read)["artist_id"].dump(), R"("artist-1")");
    std::string stars;
    // The flags are joined in track order, so the comparison shows which song is starred and not
    // just how many.
    for (const auto& song : (*read)["tracks"].elements()) stars += song["starred"].dump() + " ";
    // t-1-2 is starred by its track favourite, while t-1-3 stays unstarred because its entry is of
    // type album.
    EXPECT_EQ(stars, "false true false ");
    EXPECT_EQ((*read)["tracks"][0].dump(),
              R"({"id":"t-1-1","title":"Track t-1-1","artist":"Ärtist 1","artist_id":"artist-1","album":"Album 1",)"
              R"("album_id":"album-1","duration_ms":180001,"artwork_hash":"art-1","starred":false})");
    EXPECT_EQ(sql("SELECT count(*) FROM remote_track WHERE album_id = 'album-1'"), "3");
    // The detail reads never touch the mirror's own tables.
    EXPECT_EQ(sql("SELECT (SELECT count(*) FROM remote_album) + (SELECT count(*) FROM remote_artist)"), "0");
}

// The favourites are read by column name: a track favourite stored as a blob
// fails the album with the column's name, where its bytes once starred the song
// they spell, and nothing of the answer is cached.
TEST_F(CatalogueReadsTest, AFavouriteIdOfAnotherTypeFailsTheAlbum) {
    // Only the track entry is turned into a blob; the album entry keeps its text id.
    put("UPDATE remote_favorite SET entity_id = CAST(entity_id AS BLOB) WHERE entity_type = 'track'");
    const auto album = call("remote_get_album", R"({"albumId":"album-1"})");
    EXPECT_FALSE(album.ok) << album.json;
    EXPECT_NE(album.json.find("entity_id"), std::string::npos) << album.json;
    // The server did answer with the songs, yet a failure on the favourites must leave the cache
    // as it was.
    EXPECT_EQ(sql("SELECT count(*) FROM remote_track"), "0");
}

TEST_F(CatalogueReadsTest, ArtistDetailIsAnsweredAsReadAndWritesNothing) {
    EXPECT_TRUE(Succeeds(call("remote_get_artist", R"({"artistId":"artist-2"})"),
                         R"({"id":"artist-2","name":"Artist 2","artwork_hash":"pic-2","albums":[)"
                         R"({"id":"album-2","title":"Album 2","artist":"Artist 2","artwork_hash":"art-2",)"
                         R"("year":1991}]})"));
    // Unlike album detail, an artist's answer holds albums without songs, so there is no track to
    // cache.
    EXPECT_EQ(sql("SELECT count(*) FROM remote_track"), "0");
}

TEST_F(CatalogueReadsTest, RefusalsAndFailures) {
    struct Case {
        std::string command;
        std::string args;
        std::string error;
    };
    // The first two ids are refused because they cannot form a path segment: an empty one or a dot
    // would change which address is requested. The last two are sent and come back with the
    // server's own code and message.
    const std::vector<Case> cases = {
        {"remote_get_album", R"({"albumId":"."})",
         R"("the server sent an identifier that cannot be used in a request path")"},
        {"remote_get_artist", R"({"artistId":""})",
         R"("the server sent an identifier that cannot be used in a request path")"},
        {"remote_get_album", R"({"albumId":"nope"})", R"("album fetch failed: 404 not_found: album not found")"},
        {"remote_get_artist", R"({"artistId":"a b"})", R"("artist fetch failed: 404 not_found: artist not found")"},
    };
    for (const auto& c : cases) EXPECT_TRUE(Fails(call(c.command, c.args), c.error)) << c.args;
    // In a path the space must become %20; the plus sign used for the search query would be read
    // literally here.
    EXPECT_EQ(lines().back(), "GET /api/v2/artists/a%20b");

    // The song has nothing but an id. One such song makes the whole body malformed, so the album
    // fails and no part of it is cached.
    peer->plan(R"({"/api/v2/albums/album-1":[{"json":{"id":"album-1","songs":[{"id":"x"}]}}]})");
    const auto untitled = call("remote_get_album", R"({"albumId":"album-1"})");
    EXPECT_FALSE(untitled.ok);
    // Searching backwards from position 0 is a prefix test; the detail after the colon is left
    // open.
    EXPECT_EQ(untitled.json.rfind(R"("album fetch failed: malformed response body: )", 0), 0u) << untitled.json;
    EXPECT_EQ(sql("SELECT count(*) FROM remote_track"), "0");

    offline::set_offline(true);
    EXPECT_TRUE(Fails(call("remote_get_album", R"({"albumId":"album-1"})"), std::string(kOffline)));
    // The id "." would be refused too, but the offline message wins, so that check runs before the
    // id is looked at.
    EXPECT_TRUE(Fails(call("remote_get_artist", R"({"artistId":"."})"), std::string(kOffline)));
    offline::set_offline(false);
    // Offline mode has to be off again by now, or its message would hide this one. A sign-in of
    // the "subsonic" kind does not count as a remote server for these reads.
    sign_in(*state, *seal, CompanionSignIn{peer->base(), "acct-1", "access-1", "refresh-1", std::nullopt, "subsonic"});
    EXPECT_TRUE(Fails(call("remote_get_album", R"({"albumId":"album-1"})"), R"("not signed in to a remote server")"));
}

// The answer was asked for under one profile and arrives under another, so it must be dropped
// instead of landing in whichever database is active by then.
TEST_F(CatalogueReadsTest, AProfileSwitchDuringTheRequestWritesIntoNeitherProfile) {
    auto other = profiles::create_profile(*state, CreateProfileInput{"Other", std::nullopt, std::nullopt});
    ASSERT_TRUE(other) << other.error().to_string();
    // The delay holds the answer back for 400 ms, which leaves time for the switch to happen while
    // the request is still open.
    peer->plan(R"({"/api/v2/albums/album-1":[{"delay_ms":400,"pass":true}]})");
    std::thread switcher([&] {
        while (requests_under("/api/v2/albums/album-1") == 0) std::this_thread::yield();
        EXPECT_TRUE(state::activate_profile(*state, other->id));
    });
    const auto failed = call("remote_get_album", R"({"albumId":"album-1"})");
    // The thread must be joined before it goes out of scope, since destroying a joinable
    // std::thread ends the program. It also ensures that the switch is complete before the
    // databases are examined.
    switcher.join();
    EXPECT_FALSE(failed.ok);
    EXPECT_NE(failed.json.find("active profile changed"), std::string::npos) << failed.json;
    EXPECT_EQ(sql("SELECT count(*) FROM remote_track"), "0");
    // The other profile's database is opened by its path, so this check does not depend on which
    // profile is active.
    EXPECT_EQ(sqlite3_query(state->paths().profile_db_path(other->id), tmp.path(), "SELECT count(*) FROM remote_track"),
              "0");
}

}  // namespace
}  // namespace larkspin::test
