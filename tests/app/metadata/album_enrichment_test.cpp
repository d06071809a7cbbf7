// The album enrichment through "enrich_album_deezer": the first search hit
// becomes the album's permanent link, Deezer's answer is cached for 30 days in
// app.metadata_album, and the cover lands in the shared metadata-artwork folder
// under its BLAKE3 name.
#include <gtest/gtest.h>

#include <fstream>

#include "app/metadata/album_enrichment.hpp"
#include "app/metadata/artwork_deezer_client.hpp"
#include "artwork_fixture.hpp"
#include "core/base/clock.hpp"
#include "support/wait.hpp"
#include "support/log_capture.hpp"

namespace larkspin::test {
namespace {

// Tests here plan replies on the Deezer double, seed rows with album() and cache_row(), call
// enrich(), and then check four places: the answer's JSON, the album row of the profile, the
// metadata_album row of the app database, and the requests that were sent. The request count is
// what tells a cache hit from a lookup that happens to give the same answer.
class AlbumEnrichmentTest : public MetadataArtworkFixture {
protected:
    // The title is bound twice, the second time through SQL lower() for canonical_title. An
    // optional left out is stored as NULL, so album("X") has neither artist nor Deezer link and
    // has to be searched by title. The new row's id is returned for use as albumId.
    std::int64_t album(const std::string& title, std::optional<std::int64_t> artist_id = std::nullopt,
                       std::optional<std::int64_t> deezer_id = std::nullopt) {
        return run("INSERT INTO album (title, canonical_title, artist_id, deezer_id) VALUES (?, lower(?), ?, ?)", title,
                   title, artist_id, deezer_id);
    }
    // Seeds the cache directly, so a test can choose the expiry and the cover hash. Title, label,
    // date and cover address differ from those in hit(), so an answer with "Old Label" came from
    // this row and one with "Parlophone" came from Deezer. fetched_at is fixed at 1; freshness in
    // these tests hangs on expires_at.
    void cache_row(std::int64_t deezer_id, std::int64_t expires_at, std::optional<std::string> cover_hash) {
        auto done = state->app_pool().with_connection([&](db::SqliteConnection& c) {
            return c.execute(
                "INSERT INTO metadata_album (deezer_id, title, release_date, cover_url, cover_hash, label, fetched_at,"
                " expires_at) VALUES (?, 'Cached', '1999-01-01', 'https://cdn.example.com/c.jpg', ?, 'Old Label', 1, ?)",
                deezer_id, cover_hash, expires_at);
        });
        // ASSERT_TRUE returns from the function it stands in, so it needs a void function; that is
        // why this helper hands nothing back.
        ASSERT_TRUE(done) << done.error().message;
    }
    Answer enrich(std::int64_t album_id) { return h.call("enrich_album_deezer", R"({"albumId":)" + std::to_string(album_id) + "}"); }
    std::string folder() const { return state->paths().metadata_artwork_dir().string(); }
    // Builds one Deezer album object. `covers` is pasted in as raw JSON and must be empty or end
    // with a comma, because "label" follows it directly: hit(9, "") is an album without any cover
    // field.
    std::string hit(std::int64_t id, const std::string& covers) const {
        return R"({"id":)" + std::to_string(id) + R"(,"title":"Discovery",)" + covers +
               R"("label":"Parlophone","release_date":"2001-03-07","artist":{"name":"Daft Punk"}})";
    }
    // The answer for an album that has no Deezer link and got none. An album with a stored link
    // keeps its deezer_id even when nothing else is known, so the tests for that case spell out
    // their own JSON.
    static constexpr const char* kNothing =
        R"({"deezer_id":null,"label":null,"release_date":null,"cover_url":null,"cover_path":null,)"
        R"("cover_path_1x":null,"cover_path_2x":null})";
};

TEST_F(AlbumEnrichmentTest, TheFirstHitLinksTheAlbumAndASecondCallSendsNothing) {
    const auto cover = picture("cover.jpg", "blue");
    const std::string hash = b3sum_of(cover);
    // Two hits with the same title: 302127 must win by position, since 9 comes second. The first
    // hit carries two cover sizes, and the answer must name cover_xl, not cover_big.
    deezer->plan(R"({"/search/album": [{"json": {"data": [)" +
                 hit(302127, R"("cover_xl":")" + picture_url("cover.jpg") + R"(","cover_big":"https://x.example/b.jpg",)") +
                 "," + hit(9, "") + "]}}]}");
    const auto id = album("Discovery", artist("Daft Punk"));

    const auto first = enrich(id);
    ASSERT_TRUE(first.ok) << first.json;
    // The expected text stops before cover_path_1x and cover_path_2x. Their values depend on
    // whether the background work has finished by the time the first answer is built, so they are
    // checked further down.
    const std::string head = R"({"deezer_id":302127,"label":"Parlophone","release_date":"2001-03-07","cover_url":")" +
                             picture_url("cover.jpg") + R"(","cover_path":")" + folder() + "/" + hash + R"(.jpg",)";
    EXPECT_TRUE(first.json.starts_with(head)) << first.json;
    // The query is the title followed by the artist's name, with spaces sent as plus signs.
    EXPECT_EQ(deezer->request_lines(), std::vector<std::string>{"GET /search/album?q=Discovery+Daft+Punk"});
    EXPECT_EQ(value("SELECT deezer_id FROM album WHERE id = ?", id), "302127");
    // 30 days in milliseconds: 30 * 24 * 60 * 60 * 1000 = 2592000000. The difference is compared
    // because the real clock runs in this test.
    EXPECT_EQ(app_db_value("SELECT expires_at - fetched_at, cover_hash, title, label FROM metadata_album"),
              "2592000000|" + hash + "|Discovery|Parlophone\n");
    // The downloaded bytes are stored unchanged, which is why the hash of the source picture also
    // names the stored file.
    EXPECT_EQ(read_text(folder() + "/" + hash + ".jpg"), read_text(cover));

    // The thumbnails are made in the background; once they are there the cached
    // answer names them, without a request.
    // The thumbnail workers run below everything else: a busy machine makes them wait.
    ASSERT_TRUE(wait_until([&] { return fs::exists(folder() + "/" + hash + "_2x.jpg"); }, std::chrono::seconds(30)));
    // Both sizes must be there before the next call, as the full answer below names both paths.
    ASSERT_TRUE(wait_until([&] { return fs::exists(folder() + "/" + hash + "_1x.jpg"); }, std::chrono::seconds(30)));
    EXPECT_TRUE(Succeeds(enrich(id), head + R"("cover_path_1x":")" + folder() + "/" + hash + R"(_1x.jpg","cover_path_2x":")" +
                                         folder() + "/" + hash + R"(_2x.jpg"})"));
    // Still the one search from the first call: the second answer came from the cache row through
    // the link stored on the album.
    EXPECT_EQ(deezer->request_count(), 1U);
    EXPECT_TRUE(events().empty());
}

TEST_F(AlbumEnrichmentTest, TheTitleAloneIsSearchedAndNoHitsOrAMissingRowGiveTheEmptyEnrichment) {
    deezer->plan(R"({"/search/album": [{"json": {"data": []}}]})");
    const auto id = album("Lonely Title");
    EXPECT_TRUE(Succeeds(enrich(id), kNothing));
    // No album has the id 999. The answer is the same empty enrichment and not an error, and the
    // request list below shows that nothing was searched for it.
    EXPECT_TRUE(Succeeds(enrich(999), kNothing));
    EXPECT_EQ(deezer->request_lines(), std::vector<std::string>{"GET /search/album?q=Lonely+Title"});
    // A search without hits leaves no trace: the album stays unlinked and no cache row is written,
    // so nothing stored stands in the way of a later search.
    EXPECT_EQ(value("SELECT deezer_id FROM album WHERE id = ?", id), "NULL");
    EXPECT_EQ(app_db_value("SELECT count(*) FROM metadata_album"), "0\n");
}

TEST_F(AlbumEnrichmentTest, ALinkedAlbumIsLookedUpByIdWhenItsRowIsStaleOrHasNoCover) {
    // The clock stands still, so clock.now() gives the same value while seeding and while
    // enriching. Without that the test could not hit the exact millisecond of expiry.
    const clock::ScopedTestClock clock(1'800'000'000'000);
    // The reply to /album/302127 deliberately carries another id, 555, to tell the id in the
    // answer apart from the link stored on the album. It offers cover_big and no cover_xl, so the
    // next smaller size has to be accepted.
    deezer->plan(R"({"/album/302127": [{"json": )" + hit(555, R"("cover_big":")" + picture_url("big.png") + R"(",)") + "}]}");
    picture("big.png");
    const auto stale = album("Stale", std::nullopt, 302127);
    cache_row(302127, clock.now(), "c0ffee");  // expires exactly now: stale

    const auto answered = enrich(stale);
    ASSERT_TRUE(answered.ok) << answered.json;
    // The answer's id is the service's; the album keeps the link it had.
    EXPECT_TRUE(answered.json.starts_with(R"({"deezer_id":555,"label":"Parlophone","release_date":"2001-03-07","cover_url":")" +
                                          picture_url("big.png") + R"(","cover_path":")" + folder()))
        << answered.json;
    EXPECT_EQ(value("SELECT deezer_id FROM album WHERE id = ?", stale), "302127");
    // A linked album is fetched by its id; no search is sent although the title is known.
    EXPECT_EQ(deezer->request_lines(), std::vector<std::string>{"GET /album/302127"});

    // A fresh row without a cover is looked up again while the album has none of
    // its own; with a cover of its own the same row is a hit.
    cache_row(7, clock.now() + 1000, std::nullopt);
    const auto bare = album("Bare", std::nullopt, 7);
    // The lookup is made to fail, so the answer shows what is left without Deezer.
    deezer->plan(R"({"/album/7": [{"status": 500, "body": "{}"}]})");
    // Only the stored id comes back. The row's "Old Label" is not used as a fallback, although the
    // row has not expired: a row that was passed over adds nothing to the answer.
    EXPECT_TRUE(Succeeds(enrich(bare), R"({"deezer_id":7,"label":null,"release_date":null,"cover_url":null,)"
                                       R"("cover_path":null,"cover_path_1x":null,"cover_path_2x":null})"));
    // The count runs on across plan() calls: one request for 302127 and one for 7.
    EXPECT_EQ(deezer->request_count(), 2U);
    run("INSERT INTO artwork (hash, format, source, created_at) VALUES ('aa', 'jpg', 'folder', 1)");
    // last_insert_rowid() is the latest insert on the same SQLite connection, so this update has
    // to follow the artwork insert directly.
    run("UPDATE album SET artwork_id = last_insert_rowid() WHERE id = ?", bare);
    // Nothing changed in the cache row; the album's own artwork alone turns it into a hit.
    // cover_path stays null because the row has no hash, and the count below stays at 2.
    EXPECT_TRUE(Succeeds(enrich(bare), R"({"deezer_id":7,"label":"Old Label","release_date":"1999-01-01",)"
                                       R"("cover_url":"https://cdn.example.com/c.jpg","cover_path":null,)"
                                       R"("cover_path_1x":null,"cover_path_2x":null})"));
    EXPECT_EQ(deezer->request_count(), 2U);
}

TEST_F(AlbumEnrichmentTest, AnAlbumWithItsOwnCoverDownloadsNothingAndKeepsTheCachedHash) {
    const clock::ScopedTestClock clock(1'800'000'000'000);
    // Album 41 offers a cover that must not be downloaded, and album 42 offers only cover_medium.
    deezer->plan(R"({"/album/41": [{"json": )" + hit(41, R"("cover_xl":")" + picture_url("xl.jpg") + R"(",)") +
                 R"(}], "/album/42": [{"json": )" + hit(42, R"("cover_medium":")" + picture_url("m.jpg") + R"(",)") + "}]}");
    // The picture really exists on the image server, so a download would succeed and show up in
    // the server's request count at the end.
    picture("xl.jpg");
    const auto own = album("Own Cover", std::nullopt, 41);
    run("INSERT INTO artwork (hash, format, source, created_at) VALUES ('bb', 'jpg', 'folder', 1)");
    run("UPDATE album SET artwork_id = last_insert_rowid() WHERE id = ?", own);
    // Expired by one millisecond, so Deezer is asked again and the row is rewritten. The hash
    // "earlier" is there to be found again afterwards.
    cache_row(41, clock.now() - 1, "earlier");
    const auto medium_only = album("Medium Only", std::nullopt, 42);

    // Deezer's cover address is still passed on, but there is no path: the album has its own
    // cover, so no file is fetched for it.
    EXPECT_TRUE(Succeeds(enrich(own), R"({"deezer_id":41,"label":"Parlophone","release_date":"2001-03-07","cover_url":")" +
                                          picture_url("xl.jpg") +
                                          R"(","cover_path":null,"cover_path_1x":null,"cover_path_2x":null})"));
    // The rewrite renews the expiry and keeps the old hash. With the clock standing still the sum
    // is exact: 1800000000000 + 2592000000 = 1802592000000.
    EXPECT_EQ(app_db_value("SELECT cover_hash, expires_at FROM metadata_album WHERE deezer_id = 41"),
              "earlier|" + std::to_string(clock.now() + 2'592'000'000) + "\n");
    // cover_medium is no cover for the enrichment.
    EXPECT_TRUE(Succeeds(enrich(medium_only), R"({"deezer_id":42,"label":"Parlophone","release_date":"2001-03-07",)"
                                              R"("cover_url":null,"cover_path":null,"cover_path_1x":null,"cover_path_2x":null})"));
    // The image server counts its own requests, apart from the Deezer double, so a download of
    // either cover would be seen here.
    EXPECT_EQ(tool_output({"curl", "-s", images->base() + "/requests"}), "0");
    // A missing folder and an empty one both count as "nothing stored".
    EXPECT_FALSE(fs::exists(folder()) && !fs::is_empty(folder()));
}

TEST_F(AlbumEnrichmentTest, OfflineAnswersTheFreshCacheOrOnlyTheStoredId) {
    const clock::ScopedTestClock clock(1'800'000'000'000);
    // One millisecond left is still fresh, whereas a row that expires exactly now is stale;
    // together the two tests pin the boundary.
    cache_row(11, clock.now() + 1, "deadbeef");
    const auto cached = album("Cached", std::nullopt, 11);
    const auto uncached = album("Uncached", std::nullopt, 12);
    const auto unlinked = album("Unlinked");
    fs::create_directories(folder());
    // The stream is a temporary, closed and flushed at the end of this statement, so the file is
    // complete before enrich() looks for it. No thumbnails are made here, hence the two null sizes
    // in the answer.
    std::ofstream(folder() + "/deadbeef.jpg") << "cover";
    offline::set_offline(true);
    EXPECT_TRUE(Succeeds(enrich(cached), R"({"deezer_id":11,"label":"Old Label","release_date":"1999-01-01",)"
                                         R"("cover_url":"https://cdn.example.com/c.jpg","cover_path":")" +
                                             folder() + R"(/deadbeef.jpg","cover_path_1x":null,"cover_path_2x":null})"));
    // Linked but without a cache row: the stored id is all that can be told without a request.
    EXPECT_TRUE(Succeeds(enrich(uncached), R"({"deezer_id":12,"label":null,"release_date":null,"cover_url":null,)"
                                           R"("cover_path":null,"cover_path_1x":null,"cover_path_2x":null})"));
    EXPECT_TRUE(Succeeds(enrich(unlinked), kNothing));
    EXPECT_EQ(deezer->request_count(), 0U);
}

TEST_F(AlbumEnrichmentTest, WithoutAnActiveProfileTheCommandSaysSo) {
    // No album is needed for id 1, since the missing profile is what gets reported.
    state::deactivate(*state);
    EXPECT_TRUE(Fails(enrich(1), R"("no profile is currently active")"));
}

// A failed Deezer call leaves the enrichment empty and logs the error's
// diagnostic form, the variant and its values, not the sentence a user sees.
TEST_F(AlbumEnrichmentTest, DeezerFailuresAreLoggedInTheirDiagnosticForm) {
    auto& log = LogCapture::instance();
    // Two kinds of failure: an HTTP status of 429 for the search, and for album 77 a reply whose
    // body is Deezer's error object.
    deezer->plan(R"({"/search/album": [{"status": 429, "json": {}}],
                     "/album/77": [{"json": {"error": {"type": "DataException", "message": "no data", "code": 800}}}]})");
    EXPECT_TRUE(Succeeds(enrich(album("Searched")), kNothing));
    const std::string searched = log.last_line_with("Deezer search_album failed");
    EXPECT_NE(searched.find("err=RateLimited"), std::string::npos) << searched;

    // The command still succeeds when Deezer reports an error; the failure shows in the log alone.
    const auto linked = enrich(album("Linked", std::nullopt, 77));
    ASSERT_TRUE(linked.ok) << linked.json;
    const std::string fetched = log.last_line_with("Deezer get_album failed");
    // The raw string needs the delimiter x because the expected text itself contains a closing
    // parenthesis followed by a quote, which would end a plain raw string early. The logged value
    // is quoted, with its inner quotes escaped.
    EXPECT_NE(fetched.find(R"x(err="Api(DeezerApiError { kind: \"DataException\", message: \"no data\", code: 800 })")x"),
              std::string::npos)
        << fetched;
}

}  // namespace
}  // namespace larkspin::test
