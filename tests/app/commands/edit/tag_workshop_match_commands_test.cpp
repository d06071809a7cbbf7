// The tag workshop's online matches through their table entries against a
// loopback MusicBrainz and Deezer: a named release, a tagged one, offline mode,
// and a Deezer album whose listing takes three pages.
#include <gtest/gtest.h>

#include "app/library/tag_workshop/release_match.hpp"
#include "support/enrichment_app.hpp"

namespace larkspin::enrichment::test {
namespace {

const std::string kRelease = mbid(9);
const std::string kArtist = mbid(3);

// Tests here plan the answers of the loopback peer, run a command and then check both its JSON and
// the request lines the peer received. The requests tell a look-up by id from a search, and a
// refusal made locally from one that came over the network.
class TagWorkshopMatchTest : public EngineTest {
protected:
    // Plans a single look-up of kRelease. Its two track titles are those of tracks(), so the
    // pairing can succeed whatever release title a test passes in.
    void plan_release(std::string_view title) {
        peer.plan("{\"/ws/2/release/" + kRelease + "\": [" +
                  answer(release_json(kRelease, title, "Alice", kArtist, {"Moment", "Locomotion"})) + "]}");
    }
    // The second track carries the interface's ways of saying unknown: a duration of 0, a track
    // number of -1 and a null disc. Its title is then what is left to pair it by.
    static std::string tracks() {
        return R"([{"track_id": 1, "title": "Moment", "duration_ms": 1000, "track_number": 1},)"
               R"( {"track_id": 2, "title": "Locomotion", "duration_ms": 0, "track_number": -1, "disc_number": null}])";
    }
};

TEST_F(TagWorkshopMatchTest, ANamedReleaseIsTrimmedAndLowerCased) {
    plan_release("Blue Train");
    std::string upper = kRelease;
    // toupper is undefined for a negative char, hence the cast to unsigned char before the call.
    for (auto& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    const auto got = call("tag_workshop_match", R"({"album": " Blue Train ", "artist": "  ", "tracks": )" + tracks() +
                                                    R"(, "releaseMbid": "  )" + upper + R"(  "})");
    ASSERT_TRUE(got.ok) << got.json;
    // The id arrived in capitals with spaces around it. A request line with the lower-case id
    // shows that both were removed before the look-up.
    EXPECT_EQ(requests_starting("GET /ws/2/release/" + kRelease + "?"), 1u);
    // The id was named in the request and not taken from the files' tags.
    EXPECT_NE(got.json.find(R"("from_tags":false)"), std::string::npos) << got.json;
    EXPECT_NE(got.json.find(R"("unmatched":[])"), std::string::npos) << got.json;
    EXPECT_NE(got.json.find(R"("mb_release_id":")" + kRelease + "\""), std::string::npos);
    EXPECT_EQ(got.json.find("composer"), std::string::npos);
    // Not an identifier: nothing is asked.
    EXPECT_EQ(call("tag_workshop_match", R"({"album": "A", "tracks": )" + tracks() + R"(, "releaseMbid": "abc"})").json,
              "null");
    // Still the one request of the first call, so "abc" was turned down before anything was sent.
    EXPECT_EQ(peer.request_count(), 1u);
}

TEST_F(TagWorkshopMatchTest, ATaggedReleaseWithEveryTrackPairedIsConfident) {
    // The release title has nothing in common with the album's, so the confident verdict below
    // cannot rest on the title.
    plan_release("Something Else Entirely");
    // A releaseMbid of blanks counts as none given, which lets taggedRelease take its place and
    // makes from_tags true.
    const auto got = call("tag_workshop_match", R"({"album": "Blue Train", "artist": "Alice", "tracks": )" + tracks() +
                                                    R"(, "releaseMbid": "   ", "taggedRelease": ")" + kRelease + "\"}");
    ASSERT_TRUE(got.ok) << got.json;
    EXPECT_NE(got.json.find(R"("verdict":"confident")"), std::string::npos) << got.json;
    EXPECT_NE(got.json.find(R"("from_tags":true)"), std::string::npos) << got.json;
    // A question mark straight after release marks a search, whereas a look-up has the id in
    // between. None was needed, as the tagged id was enough.
    EXPECT_EQ(requests_starting("GET /ws/2/release?"), 0u);
}

TEST_F(TagWorkshopMatchTest, OfflineModeComesFirstAndNoTracksIsNull) {
    EXPECT_EQ(call("tag_workshop_match", R"({"album": "A", "tracks": []})").json, "null");
    offline::set_offline(true);
    // The same arguments answered null while online. The refusal now shows that the offline check
    // runs before the one for an empty track list.
    EXPECT_EQ(call("tag_workshop_match", R"({"album": "A", "tracks": []})").json,
              R"({"kind":"offline_musicbrainz","message":"offline mode is on — turn it off to match with MusicBrainz",)"
              R"("params":{}})");
    EXPECT_EQ(peer.request_count(), 0u);
}

TEST(TagWorkshopLocalAlbum, TrimmedTitleAndArtistAndOnlyKnownNumbers) {
    // U+3000 is the ideographic space, so an artist made of it and plain spaces has to come out as
    // absent, not as an empty name. The title has a tab at its end for the same trimming.
    const tag_workshop::ReleaseMatchRequest request{
        "  Record \t", std::string(" \u3000 "),
        {{1, " Moment ", 1000, 1, 2}, {2, "Locomotion", 0, -1, std::nullopt}}, std::nullopt, std::nullopt};
    const LocalAlbum album = tag_workshop::local_album(request);
    EXPECT_EQ(album.title, "Record");
    EXPECT_EQ(album.artist, std::nullopt);
    // Track titles keep their spaces, unlike the album's title and artist. The 0 duration and the
    // -1 track number become nullopt, while 1000, 1 and 2 pass through.
    EXPECT_EQ(album.tracks, (std::vector<LocalTrack>{{1, " Moment ", 1000, 1, 2, ""},
                                                     {2, "Locomotion", std::nullopt, std::nullopt, std::nullopt, ""}}));
    EXPECT_EQ(tag_workshop::local_album({"x", std::string(" Alice "), {}, std::nullopt, std::nullopt}).artist, "Alice");
}

TEST_F(TagWorkshopMatchTest, ADeezerAlbumIsListedByPagesOfAHundred) {
    put("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'L', 1, 1)");
    put("INSERT INTO artist (id, name, canonical_name, pinyin) VALUES (1, 'Alice', 'alice', '')");
    put("INSERT INTO album (id, title, canonical_title, artist_id, pinyin) VALUES (4, 'Long', 'long', 1, '')");
    // The first track fits the listing's Song 1, with 3000 ms against 3 s. The second fits nothing
    // in it and has neither year nor artist. The two paths use different separators, and file_name
    // is the last part of either.
    put("INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, album_id,"
        " duration_ms, track_number, year, added_at, is_available, pinyin) VALUES"
        " (1, 1, 'C:\\m\\one.flac', 'h', 1, 1, 'Song 1', 4, 3000, 1, 2001, 1, 1, ''),"
        " (2, 1, '/m/two.flac', 'h', 1, 1, 'Nothing Alike Here', 4, 999000, 2, NULL, 1, 1, '')");
    put("INSERT INTO track_artist (track_id, artist_id, role, position) VALUES (1, 1, 'main', 0)");
    // Builds one page for the half-open range from..to, where each number serves as id, title
    // suffix and track position: page(1, 101, true) holds songs 1 to 100. With next set, the page
    // announces that another follows.
    const auto page = [](int from, int to, bool next) {
        std::string data;
        for (int i = from; i < to; ++i)
            data += std::string(i > from ? "," : "") + R"({"id":)" + std::to_string(i) + R"(,"title":"Song )" +
                    std::to_string(i) + R"(","duration":3,"track_position":)" + std::to_string(i) +
                    R"(,"disk_number":1,"artist":{"name":"Alice"}})";
        return R"({"data":[)" + data + "]" + (next ? R"(,"next":"more")" : "") + "}";
    };
    // The title ends in a bracket followed by a quote, which would close a plain raw string early,
    // so this literal has the delimiter j. The date has a zero month and day, yet its year is
    // still used.
    peer.plan(R"({"/album/55": [)" + answer(R"j({"id":55,"title":"Long (Deluxe)","release_date":"1999-00-00"})j") +
              R"(], "/album/55/tracks": [)" + answer(page(1, 101, true)) + "," + answer(page(101, 201, true)) + "," +
              answer(page(201, 251, false)) + "]}");
    const auto got = call("fetch_album_tag_proposals", R"({"albumId": 4, "deezerAlbumId": 55})");
    ASSERT_TRUE(got.ok) << got.json;
    std::vector<std::string> listing;
    // 21 is the length of "GET /album/55/tracks?", so what is kept is the query alone.
    for (const auto& line : request_lines())
        if (line.starts_with("GET /album/55/tracks")) listing.push_back(line.substr(21));
    // The index grows by the page size of 100. The third page has no next, and no fourth request
    // follows it.
    EXPECT_EQ(listing, (std::vector<std::string>{"index=0&limit=100", "index=100&limit=100", "index=200&limit=100"}));
    // Only the first 200 characters are compared, which is why the expected text breaks off inside
    // a key.
    EXPECT_EQ(got.json.substr(0, 200),
              R"({"album_id":4,"deezer_id":55,"tracks":[{"track_id":1,"file_name":"one.flac","current":{"title":"Song 1",)"
              R"("artist":"Alice","album":"Long","year":2001,"track_number":1},"fetched":{"title":"Song 1","artis)");
    // A track without a counterpart still gets its row, with null for the proposal, the score and
    // the confidence.
    EXPECT_NE(got.json.find(R"("file_name":"two.flac","current":{"title":"Nothing Alike Here","artist":null,"album":"Long","year":null,"track_number":2},"fetched":null,"score":null,"confidence":null})"),
              std::string::npos)
        << got.json.substr(0, 600);
    // The listing's tracks carry no date, so 1999 is the year of the album's own answer.
    EXPECT_NE(got.json.find(R"("year":1999,"track_number":1},"score":)"), std::string::npos);

    peer.plan(R"({"/album/56": [)" + answer(R"({"id":56,"title":"X"})") +
              R"(], "/album/56/tracks": [{"status": 429, "body": "{}"}]})");
    EXPECT_EQ(call("fetch_album_tag_proposals", R"({"albumId": 4, "deezerAlbumId": 56})").json,
              R"j("Deezer track listing failed: deezer rate-limited the request (HTTP 429)")j");
    // Any other status leaves the page to its body: Deezer's error object is a
    // refusal, anything else an answer that is not the expected JSON.
    const std::string album_57 = answer(R"({"id":57,"title":"X"})");
    // Each of the two calls reads the album before its tracks, so the album's answer is planned
    // twice and the listing's two failures are met one per call.
    peer.plan(R"({"/album/57": [)" + album_57 + "," + album_57 + R"(], "/album/57/tracks": [)" +
              answer(R"({"error":{"message":"no data","code":800}})", 404) + "," + answer("down", 500) + "]}");
    EXPECT_EQ(call("fetch_album_tag_proposals", R"({"albumId": 4, "deezerAlbumId": 57})").json,
              R"j("Deezer track listing failed: deezer refused the request: no data (code 800)")j");
    const auto down = call("fetch_album_tag_proposals", R"({"albumId": 4, "deezerAlbumId": 57})").json;
    EXPECT_TRUE(down.starts_with(R"("Deezer track listing failed: deezer's answer is not the expected JSON: )")) << down;
    EXPECT_EQ(call("fetch_album_tag_proposals", R"({"albumId": 9, "deezerAlbumId": 56})").json,
              R"("album 9 has no tracks")");

    // A duration stored as a real number fails the read of the album's tracks.
    put("UPDATE track SET duration_ms = 1.5 WHERE id = 2");
    const auto bad = call("fetch_album_tag_proposals", R"({"albumId": 4, "deezerAlbumId": 55})");
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(bad.json.find(R"(column \"duration_ms\": mismatched types; expected INTEGER, found REAL)"),
              std::string::npos)
        << bad.json;
}

TEST_F(TagWorkshopMatchTest, AlbumTracksWithoutDiscOrTrackNumbersComeInTitleOrder) {
    put("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'L', 1, 1)");
    put("INSERT INTO album (id, title, canonical_title, pinyin) VALUES (6, 'Loose', 'loose', '')");
    // By id the order would be Bravo, Charlie, Alpha, so ids cannot pass for titles here. Aardvark
    // would sort first, but it is not available and has to be left out.
    put("INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, album_id,"
        " duration_ms, added_at, is_available, pinyin) VALUES"
        " (11, 1, '/m/b.flac', 'h', 1, 1, 'Bravo', 6, 1000, 1, 1, ''),"
        " (12, 1, '/m/c.flac', 'h', 1, 1, 'Charlie', 6, 1000, 1, 1, ''),"
        " (13, 1, '/m/a.flac', 'h', 1, 1, 'Alpha', 6, 1000, 1, 1, ''),"
        " (14, 1, '/m/gone.flac', 'h', 1, 1, 'Aardvark', 6, 1000, 1, 0, '')");
    peer.plan(R"({"/album/57": [)" + answer(R"({"id":57,"title":"Loose"})") + R"(], "/album/57/tracks": [)" +
              answer(R"({"data":[{"id":1,"title":"Zulu","duration":1,"track_position":1,"disk_number":1}]})") + "]}");
    const auto got = call("fetch_album_tag_proposals", R"({"albumId": 6, "deezerAlbumId": 57})");
    ASSERT_TRUE(got.ok) << got.json;
    const auto alpha = got.json.find(R"("track_id":13,)");
    const auto bravo = got.json.find(R"("track_id":11,)");
    const auto charlie = got.json.find(R"("track_id":12,)");
    // find gives npos, the largest value, for a missing track. Charlie is checked here, and a
    // missing Alpha or Bravo then fails the comparison in which it stands on the left.
    ASSERT_NE(charlie, std::string::npos) << got.json;
    EXPECT_LT(alpha, bravo) << got.json;
    EXPECT_LT(bravo, charlie) << got.json;
    EXPECT_EQ(got.json.find(R"("track_id":14,)"), std::string::npos) << got.json;
}

TEST_F(TagWorkshopMatchTest, DeezerSourcesAreSearchedByTitleAndArtist) {
    put("INSERT INTO artist (id, name, canonical_name, pinyin) VALUES (1, 'Alice', 'alice', '')");
    // The space after Long is deliberate test data, and the second album has no artist; both show
    // in the queries further down.
    put("INSERT INTO album (id, title, canonical_title, artist_id, pinyin) VALUES (4, 'Long ', 'long', 1, ''),"
        " (5, 'Alone', 'alone', NULL, '')");
    // The dates probe the year's reading: "-123-01-01" gives -123, while "19" is too short for a
    // year and gives null.
    peer.plan(R"({"/search/album": [)" +
              answer(R"({"data":[{"id":1,"title":"Long","cover_big":"big","release_date":"-123-01-01",)"
                     R"("nb_tracks":9,"artist":{"name":"Alice"}},{"id":2,"title":"Other","release_date":"19"}]})") +
              "]}");
    EXPECT_EQ(call("search_album_tag_sources", R"({"albumId": 4})").json,
              R"([{"deezer_id":1,"title":"Long","artist":"Alice","track_count":9,"year":-123,"cover_url":"big"},)"
              R"({"deezer_id":2,"title":"Other","artist":null,"track_count":null,"year":null,"cover_url":null}])");
    EXPECT_TRUE(call("search_album_tag_sources", R"({"albumId": 5})").ok);
    std::vector<std::string> queries;
    // 18 is the length of "GET /search/album?", which leaves the encoded query.
    for (const auto& line : request_lines())
        if (line.starts_with("GET /search/album?")) queries.push_back(line.substr(18));
    // Neither part is trimmed.
    EXPECT_EQ(queries, (std::vector<std::string>{"q=Long++Alice", "q=Alone"}));
    EXPECT_EQ(call("search_album_tag_sources", R"({"albumId": 6})").json, R"("album 6 not found")");
    offline::set_offline(true);
    const std::string refused =
        R"({"kind":"offline_tag_fetch","message":"offline mode is on — turn it off to fetch tags","params":{}})";
    // Both albums' commands give the same refusal object, though album 4 exists and was answered
    // while online.
    EXPECT_EQ(call("search_album_tag_sources", R"({"albumId": 4})").json, refused);
    EXPECT_EQ(call("fetch_album_tag_proposals", R"({"albumId": 4, "deezerAlbumId": 55})").json, refused);
}

}  // namespace
}  // namespace larkspin::enrichment::test
