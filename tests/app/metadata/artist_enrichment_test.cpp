// The artist enrichment through "enrich_artist_deezer" and "enrich_artist_by_name":
// Deezer, TheAudioDB and Last.fm asked one after another on a loopback stand-in,
// the answer cached for every profile in app.metadata_artist (30 days, one hour
// after a biography failure), the pictures in the shared metadata-artwork folder,
// and the profile's own artwork, backdrop and biography laid over the answer.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/artist/artist_commands.hpp"
#include "artwork_fixture.hpp"
#include "core/base/clock.hpp"
#include "support/wait.hpp"
#include "support/log_capture.hpp"

namespace larkspin::test {
namespace {

// Shared by the setting and by the expected Last.fm request line, so the two cannot drift apart.
constexpr const char* kKey = "LFMKEY42";

// One server plays all three services, and the tests read its request list to see who was asked
// and in what order. cache_row() seeds an earlier answer with values unlike those of deezer_hit(),
// such as 7 fans against 1234, so the JSON shows whether a field is old or new.
class ArtistEnrichmentTest : public MetadataArtworkFixture {
protected:
    void SetUp() override {
        // The base fixture must run first: it sets up the command table and the server that the
        // lines below use.
        MetadataArtworkFixture::SetUp();
        commands::register_metadata_artist_commands(h.table);
        // Both addresses point at the Deezer double, so one request list and one count cover all
        // three services. The different path prefixes let a plan give each service its own
        // replies.
        setting("theaudiodb.api_base", deezer->base() + "/api/v1/json");
        setting("lastfm.api_base", deezer->base() + "/2.0/");
    }
    Answer by_id(std::int64_t artist_id) {
        return h.call("enrich_artist_deezer", R"({"artistId":)" + std::to_string(artist_id) + "}");
    }
    // The name is put between the quotes unescaped, so it must not contain a quote or a backslash.
    Answer by_name(const std::string& name) { return h.call("enrich_artist_by_name", R"({"name":")" + name + R"("})"); }
    std::string folder() const { return state->paths().metadata_artwork_dir().string(); }
    // Without a picture the field is left out entirely, not sent as null or as an empty string.
    std::string deezer_hit(std::int64_t id, const std::string& name, const std::string& picture = "") const {
        std::string hit = R"({"id":)" + std::to_string(id) + R"(,"name":")" + name + R"(","nb_fan":1234)";
        if (!picture.empty()) hit += R"(,"picture_xl":")" + picture + R"(")";
        return hit + "}";
    }
    // An expired (or fresh) cache row for `deezer_id` with a biography and backdrop of its own.
    void cache_row(std::int64_t deezer_id, std::int64_t expires_at, const char* bio_source,
                   const char* bio_language = nullptr, std::int64_t background_fetched_at = 1) {
        // The two C strings are tested for null before a std::string is made from them, because
        // building one from a null pointer is undefined. A null ends up as NULL in the column,
        // which is the case of a row without a known biography source.
        auto done = state->app_pool().with_connection([&](db::SqliteConnection& c) {
            return c.execute(
                "INSERT INTO metadata_artist (deezer_id, name, picture_url, fans_count, bio_short, bio_full,"
                " fetched_at, expires_at, bio_source, bio_language, background_url, background_hash,"
                " background_fetched_at, background_urls)"
                " VALUES (?, 'Alder Gray', 'https://cdn.example.com/p.jpg', 7, 'Old short', 'Old full', 1, ?, ?, ?,"
                " 'https://cdn.example.com/bg.jpg', 'bghash', ?, '[\"https://cdn.example.com/bg.jpg\"]')",
                deezer_id, expires_at, bio_source ? std::optional<std::string>(bio_source) : std::nullopt,
                bio_language ? std::optional<std::string>(bio_language) : std::nullopt, background_fetched_at);
        });
        ASSERT_TRUE(done) << done.error().message;
    }
    // There is no WHERE clause, so the result reads as one line only while the table holds a
    // single artist. Columns are joined by "|" and the row ends in a newline, as the expected
    // strings show.
    std::string cache_line(const std::string& columns) const {
        return app_db_value("SELECT " + columns + " FROM metadata_artist");
    }
    // The answer when no Deezer artist is known and the profile has nothing of its own. The custom
    // backdrop flag is false, not null.
    static constexpr const char* kNothing =
        R"({"deezer_id":null,"picture_url":null,"picture_path":null,"picture_path_1x":null,"picture_path_2x":null,)"
        R"("fans_count":null,"bio_short":null,"bio_full":null,"background_url":null,"background_path":null,)"
        R"("has_custom_background":false,"artwork_path":null,"artwork_path_1x":null,"artwork_path_2x":null})";
};

TEST_F(ArtistEnrichmentTest, TheServicesAnswerOnceAndTheCacheServesTheSecondCall) {
    setting("app.lastfm_api_key", kKey);
    const auto picture_file = picture("alder.png", "green");
    const auto backdrop_file = picture("wide.jpg", "blue");
    const std::string picture_hash = b3sum_of(picture_file);
    const std::string backdrop_hash = b3sum_of(backdrop_file);
    // The right artist comes second: "Alder Gray Tribute" must be passed over for the hit whose
    // name matches. TheAudioDB offers an English biography too, but the Last.fm one must win, and
    // its text has a double space, tags and a "Read more" link that have to go.
    deezer->plan(R"({"/search/artist": [{"json": {"data": [)" + deezer_hit(1, "Alder Gray Tribute") + "," +
                 deezer_hit(27, "Alder Gray", picture_url("alder.png")) + R"(]}}],
        "/api/v1/json/123/search.php": [{"json": {"artists": [{"strArtist": "Alder Gray",
            "strBiography": "English.", "strArtistFanart": ")" + picture_url("wide.jpg") + R"(",
            "strArtistFanart3": "https://cdn.example.com/f3.jpg"}]}}],
        "/2.0/": [{"json": {"artist": {"name": "Alder Gray", "bio": {
            "summary": "Alder  Gray is a band. <a href=\"https://last.fm/x\">Read more</a>",
            "content": "Alder Gray is a band.\n\n<b>Formed</b> in 2001."}}}}]})");
    const auto id = artist("Alder Gray");

    const auto first = by_id(id);
    ASSERT_TRUE(first.ok) << first.json;
    // The expected JSON is cut in two around picture_path_1x and picture_path_2x. On the first
    // call these depend on background work; on the second they are put in between and the whole
    // text is compared.
    const std::string picture_part = R"({"deezer_id":27,"picture_url":")" + picture_url("alder.png") +
                                     R"(","picture_path":")" + folder() + "/" + picture_hash + R"(.jpg",)";
    // The cleaned biography: the summary's double space becomes one and its link is gone together
    // with the link text. In the content the blank line becomes a space and the bold tags vanish,
    // giving "Alder Gray is a band. Formed in 2001."
    const std::string rest = R"("fans_count":1234,"bio_short":"Alder Gray is a band.",)"
                             R"("bio_full":"Alder Gray is a band. Formed in 2001.","background_url":")" +
                             picture_url("wide.jpg") + R"(","background_path":")" + folder() + "/" + backdrop_hash +
                             R"(.jpg","has_custom_background":false,"artwork_path":null,"artwork_path_1x":null,)"
                             R"("artwork_path_2x":null})";
    EXPECT_TRUE(first.json.starts_with(picture_part)) << first.json;
    EXPECT_TRUE(first.json.ends_with(rest)) << first.json;
    // The order is part of the check: Deezer first, then TheAudioDB for the backdrops, then
    // Last.fm for the biography.
    EXPECT_EQ(deezer->request_lines(),
              (std::vector<std::string>{
                  "GET /search/artist?q=Alder+Gray", "GET /api/v1/json/123/search.php?s=Alder+Gray",
                  std::string("GET /2.0/?method=artist.getinfo&artist=Alder+Gray&api_key=") + kKey +
                      "&format=json&autocorrect=1"}));
    EXPECT_EQ(read_text(folder() + "/" + picture_hash + ".jpg"), read_text(picture_file));
    EXPECT_EQ(read_text(folder() + "/" + backdrop_hash + ".jpg"), read_text(backdrop_file));
    // The match is also written to the profile's artist row, which lets the second call go by id
    // and find the cache row.
    EXPECT_EQ(value("SELECT deezer_id FROM artist WHERE id = ?", id), "27");
    // 2592000000 ms is 30 days. A Last.fm biography is stored without a language. Both fanart
    // addresses are kept as a JSON array, with the absent strArtistFanart2 skipped, though only
    // the first one was downloaded and hashed.
    EXPECT_EQ(cache_line("deezer_id, name, expires_at - fetched_at, fetched_at = background_fetched_at, picture_hash,"
                         " fans_count, bio_source, bio_language IS NULL, background_hash, background_urls"),
              "27|Alder Gray|2592000000|1|" + picture_hash + "|1234|lastfm|1|" + backdrop_hash + R"(|[")" +
                  picture_url("wide.jpg") + R"(","https://cdn.example.com/f3.jpg"])" + "\n");
    const auto now = clock::now_ms();
    const auto expires = std::stoll(cache_line("expires_at"));
    // The real clock runs here, so the expiry is checked as a window. It cannot lie beyond now +
    // 30 days, because the fetch came before `now`; the lower bound leaves 600000 ms, ten minutes,
    // for a slow run.
    EXPECT_GT(expires, now + 2'592'000'000 - 600'000);
    EXPECT_LE(expires, now + 2'592'000'000);

    // Once the picture's thumbnails exist the cached answer names them, without a request.
    // The thumbnail workers run below everything else: a busy machine makes them wait.
    ASSERT_TRUE(wait_until([&] { return fs::exists(folder() + "/" + picture_hash + "_2x.jpg"); }, std::chrono::seconds(30)));
    ASSERT_TRUE(wait_until([&] { return fs::exists(folder() + "/" + picture_hash + "_1x.jpg"); }, std::chrono::seconds(30)));
    EXPECT_TRUE(Succeeds(by_id(id), picture_part + R"("picture_path_1x":")" + folder() + "/" + picture_hash +
                                        R"(_1x.jpg","picture_path_2x":")" + folder() + "/" + picture_hash +
                                        R"(_2x.jpg",)" + rest));
    // Three requests, one for each service, all from the first call.
    EXPECT_EQ(deezer->request_count(), 3U);
    // By name in another letter case: the cached id, still no request.
    const auto named = by_name("ALDER GRAY");
    ASSERT_TRUE(named.ok) << named.json;
    // Only the start is compared; it holds the Deezer id and the picture, which is enough to show
    // that the same row was found.
    EXPECT_TRUE(named.json.starts_with(picture_part)) << named.json;
    EXPECT_EQ(deezer->request_count(), 3U);
    EXPECT_TRUE(events().empty());
}

TEST_F(ArtistEnrichmentTest, ALastfmTimeOutKeepsItsBiographyForAnHourAndTheAudioDbWithoutTheArtistClearsTheBackdrop) {
    setting("app.lastfm_api_key", kKey);
    // Expiry 5 is long past, so the services are asked again, but the row still serves as the
    // store of the old biography.
    cache_row(27, 5, "lastfm");
    // Three different outcomes in one run: Deezer answers without a picture, TheAudioDB answers
    // that it has no such artist, and Last.fm sends its bytes so slowly that the call runs out of
    // time.
    deezer->plan(R"({"/artist/27": [{"json": )" + deezer_hit(27, "Alder Gray") + R"(}],
        "/api/v1/json/123/search.php": [{"json": {"artists": null}}],
        "/2.0/": [{"json": {"artist": {"name": "x"}}, "byte_delay_ms": 1000}]})");
    const auto id = artist("Alder Gray", 27);

    // The fan count is the new 1234 and not the stored 7, and the stored picture address is gone
    // because Deezer's new answer has none. Only the biography is carried over from the old row.
    EXPECT_TRUE(Succeeds(by_id(id), R"({"deezer_id":27,"picture_url":null,"picture_path":null,"picture_path_1x":null,)"
                                    R"("picture_path_2x":null,"fans_count":1234,"bio_short":"Old short",)"
                                    R"("bio_full":"Old full","background_url":null,"background_path":null,)"
                                    R"("has_custom_background":false,"artwork_path":null,"artwork_path_1x":null,)"
                                    R"("artwork_path_2x":null})"));
    // 3600000 ms is one hour, the short life after a failed biography. The backdrop columns are
    // cleared because TheAudioDB did answer, and its answer was that it has nothing; the address
    // list becomes an empty array, not NULL.
    EXPECT_EQ(cache_line("expires_at - fetched_at, bio_short, bio_source, background_url IS NULL,"
                         " background_hash IS NULL, background_urls, picture_url IS NULL"),
              "3600000|Old short|lastfm|1|1|[]|1\n");
    // The slow Last.fm call was really sent, so it counts as the third request.
    EXPECT_EQ(deezer->request_count(), 3U);
}

TEST_F(ArtistEnrichmentTest, TheAudioDbUnreachableKeepsTheBackdropAndTheNextCallAsksAgain) {
    // With TheAudioDB chosen for the biography too, one failing service stands for both the
    // biography and the backdrop. The language is set as well, so that the stored German text
    // matches the choice.
    setting("metadata.bio_source", "theaudiodb");
    setting("metadata.bio_language", "de");
    cache_row(27, 5, "theaudiodb", "de");
    // No reply is planned for Last.fm, as it is not asked with this source.
    deezer->plan(R"({"/artist/27": [{"json": )" + deezer_hit(27, "Alder Gray") + R"(}],
        "/api/v1/json/123/search.php": [{"status": 503, "body": "{}"}]})");
    const auto id = artist("Alder Gray", 27);

    const auto answer = by_id(id);
    ASSERT_TRUE(answer.ok) << answer.json;
    // TheAudioDB is the biography source here, so its failure shows the stored German one.
    EXPECT_NE(answer.json.find(R"("bio_short":"Old short","bio_full":"Old full","background_url":null,)"),
              std::string::npos)
        << answer.json;
    // The old backdrop stays in the row, although the answer above gave no address for it. The
    // NULL in background_fetched_at records that TheAudioDB has not answered, and the row gets the
    // short life of one hour.
    EXPECT_EQ(cache_line("expires_at - fetched_at, background_fetched_at IS NULL, background_url, background_hash,"
                         " bio_source, bio_language"),
              "3600000|1|https://cdn.example.com/bg.jpg|bghash|theaudiodb|de\n");
    ASSERT_TRUE(by_id(id).ok);  // a row without a TheAudioDB answer is never a hit
    // Two calls with two requests each. The row written by the first call has almost an hour left,
    // so without the NULL backdrop time the second call would have been a hit and the count would
    // be 2.
    EXPECT_EQ(deezer->request_count(), 4U);
}

TEST_F(ArtistEnrichmentTest, CacheHitsFollowTheBiographyChoice) {
    // The rule behind the table: a row without a source counts as Last.fm, the source must equal
    // the chosen one, and the language matters for TheAudioDB alone. So {"lastfm", NULL} is a hit
    // even with "ja" chosen, while "de" against "fr" is a miss.
    const struct {
        const char* source;    // stored
        const char* language;  // stored
        const char* chosen_source;
        const char* chosen_language;
        bool hit;
    } cases[] = {
        {nullptr, nullptr, "lastfm", "en", true},       {nullptr, nullptr, "theaudiodb", "en", false},
        {"theaudiodb", "de", "theaudiodb", "de", true}, {"theaudiodb", "de", "theaudiodb", "fr", false},
        {"theaudiodb", "de", "lastfm", "de", false},    {"lastfm", nullptr, "lastfm", "ja", true},
    };
    offline::set_offline(true);  // a miss then answers only the id, without a request
    const auto id = artist("Alder Gray", 27);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source ? c.source : "NULL") + " -> " + c.chosen_source + "/" + c.chosen_language);
        // The table is emptied so that the row seeded next is the only one and no earlier case can
        // answer.
        app_db_value("DELETE FROM metadata_artist");
        // The real clock runs here; one minute ahead keeps the row fresh for the length of a case,
        // so the biography choice alone decides.
        cache_row(27, clock::now_ms() + 60'000, c.source, c.language);
        setting("metadata.bio_source", c.chosen_source);
        setting("metadata.bio_language", c.chosen_language);
        const auto answer = by_id(id);
        ASSERT_TRUE(answer.ok) << answer.json;
        // "Old short" exists only in the seeded row, so finding it means a hit. The two sides are
        // compared as booleans, so an unexpected hit fails just like an unexpected miss.
        EXPECT_EQ(answer.json.find(R"("bio_short":"Old short")") != std::string::npos, c.hit) << answer.json;
        // This holds for hits and misses alike, because the id is also stored on the artist row.
        EXPECT_TRUE(answer.json.starts_with(R"({"deezer_id":27,)")) << answer.json;
    }
    // A row that expires now is a miss.
    app_db_value("DELETE FROM metadata_artist");
    setting("metadata.bio_source", "lastfm");
    // Source and choice agree this time, so the expiry alone can make the row a miss.
    cache_row(27, clock::now_ms(), "lastfm");
    EXPECT_EQ(by_id(id).json.find("Old short"), std::string::npos);
    EXPECT_EQ(deezer->request_count(), 0U);
}

TEST_F(ArtistEnrichmentTest, ACacheHitShowsTheStoredPictureUnlessItsAddressIsThePlaceholder) {
    // An output stream does not create missing folders, so the folder has to exist before the file
    // is written.
    fs::create_directories(folder());
    { std::ofstream(folder() + "/pichash.jpg") << "picture"; }
    const std::string path = folder() + "/pichash.jpg";
    // The path comes from the stored hash and does not need an address: with a NULL address the
    // file is still named. The placeholder address hides the file as well, although it exists in
    // all three cases.
    const struct {
        std::optional<std::string> stored_url;
        std::string answer;  // picture_url and picture_path as answered
    } cases[] = {
        {"https://cdn.example.com/p.jpg", R"("picture_url":"https://cdn.example.com/p.jpg","picture_path":")" + path + '"'},
        {std::nullopt, R"("picture_url":null,"picture_path":")" + path + '"'},
        {"https://e-cdns-images.dzcdn.net/images/artist//500x500-000000-80-0-0.jpg",
         R"("picture_url":null,"picture_path":null)"},
    };
    const auto id = artist("Alder Gray", 27);
    offline::set_offline(true);  // a miss would answer only the id
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored_url.value_or("NULL"));
        app_db_value("DELETE FROM metadata_artist");
        cache_row(27, clock::now_ms() + 60'000, "lastfm");
        // cache_row() sets no picture_hash, so the hash and the address of this case are put in
        // afterwards.
        auto stored = state->app_pool().with_connection([&](db::SqliteConnection& conn) {
            return conn.execute("UPDATE metadata_artist SET picture_url = ?, picture_hash = 'pichash'", c.stored_url);
        });
        ASSERT_TRUE(stored) << stored.error().message;
        const auto answer = by_id(id);
        ASSERT_TRUE(answer.ok) << answer.json;
        EXPECT_NE(answer.json.find(R"({"deezer_id":27,)" + c.answer + ","), std::string::npos) << answer.json;
        // Proves that the row was really used; without this the placeholder case could pass for
        // the wrong reason, as a miss gives null for both picture fields too.
        EXPECT_NE(answer.json.find(R"("bio_short":"Old short")"), std::string::npos) << answer.json;
    }
    EXPECT_EQ(deezer->request_count(), 0U);
}

TEST_F(ArtistEnrichmentTest, OfflineAnswersTheProfilesOwnArtworkBackdropAndBiography) {
    const auto own = picture("own.png", "yellow");
    const std::string own_hash = b3sum_of(own);
    fs::create_directories(artwork_dir());
    // The profile's artwork is found by name, hash plus "." plus format, so the copy has to be
    // named the way the row below describes it.
    fs::copy_file(own, artwork_dir() / (own_hash + ".png"));
    const auto artwork = run("INSERT INTO artwork (hash, format, source, created_at) VALUES (?, 'png', 'manual', 1)",
                             own_hash);
    const auto id = artist("Alder Gray", 27);
    // One artwork row serves as both picture and backdrop. The biography has blanks at both ends
    // and a blank line in the middle, to show the trimming and the split into short and full text.
    run("UPDATE artist SET artwork_id = ?, background_artwork_id = ?, custom_bio = ? WHERE id = ?", artwork, artwork,
        std::string("  My own words.\n\nMore.  "), id);
    cache_row(27, clock::now_ms() + 60'000, "lastfm");
    offline::set_offline(true);

    const std::string own_path = (artwork_dir() / (own_hash + ".png")).string();
    // This part is the same for a fresh and an expired cache row, because it comes from the
    // profile and not from the cache.
    const std::string tail = R"("has_custom_background":true,"artwork_path":")" + own_path +
                             R"(","artwork_path_1x":null,"artwork_path_2x":null})";
    // The fresh row gives the picture address and the 7 fans; the profile's own data wins over the
    // rest. The short biography is the first paragraph, the full one keeps its blank line, and the
    // row's background_url is dropped since it does not belong to the custom backdrop.
    EXPECT_TRUE(Succeeds(by_id(id), R"({"deezer_id":27,"picture_url":"https://cdn.example.com/p.jpg",)"
                                    R"("picture_path":null,"picture_path_1x":null,"picture_path_2x":null,)"
                                    R"("fans_count":7,"bio_short":"My own words.",)"
                                    R"("bio_full":"My own words.\n\nMore.","background_url":null,)"
                                    R"("background_path":")" + own_path + R"(",)" + tail));
    // The same row now expired: offline it can neither be used nor renewed, so picture address and
    // fan count disappear while the id, the own artwork, the backdrop and the biography stay.
    app_db_value("UPDATE metadata_artist SET expires_at = 0");
    EXPECT_TRUE(Succeeds(by_id(id), R"({"deezer_id":27,"picture_url":null,"picture_path":null,"picture_path_1x":null,)"
                                    R"("picture_path_2x":null,"fans_count":null,"bio_short":"My own words.",)"
                                    R"("bio_full":"My own words.\n\nMore.","background_url":null,)"
                                    R"("background_path":")" + own_path + R"(",)" + tail));
    EXPECT_EQ(deezer->request_count(), 0U);
}

TEST_F(ArtistEnrichmentTest, UnknownRowsAndUnpickedNamesAnswerEmpty) {
    EXPECT_TRUE(Succeeds(by_id(999), kNothing));
    // The one planned reply serves all three searches below. Its only hit is named "A", which must
    // not be taken for "A x B" or "A, B" just because it is a part of them.
    deezer->plan(R"({"/search/artist": [{"json": {"data": [)" + deezer_hit(1, "A") + "]}}]}");
    for (const char* name : {"A x B", "A, B", " !! "}) EXPECT_TRUE(Succeeds(by_name(name), kNothing)) << name;
    // Each name was searched, none picked: nothing was cached.
    EXPECT_EQ(deezer->request_count(), 3U);
    EXPECT_EQ(cache_line("COUNT(*)"), "0\n");
    // Enriching by name does not create artist rows in the profile.
    EXPECT_EQ(count("SELECT COUNT(*) FROM artist"), 0);
}

// A failed Deezer call leaves the enrichment empty and logs the error's
// diagnostic form, the variant and its values, not the sentence a user sees; an
// absent value of Deezer's error object reads none.
TEST_F(ArtistEnrichmentTest, DeezerFailuresAreLoggedInTheirDiagnosticForm) {
    auto& log = LogCapture::instance();
    // The error object for artist 55 has no "code", unlike the one in the album test, so the log
    // has to show an absent value.
    deezer->plan(R"({"/search/artist": [{"status": 429, "json": {}}],
                     "/artist/55": [{"json": {"error": {"type": "DataException", "message": "no data"}}}]})");
    EXPECT_TRUE(Succeeds(by_name("Searched Band"), kNothing));
    const std::string searched = log.last_line_with("Deezer search_artist failed");
    EXPECT_NE(searched.find("err=RateLimited"), std::string::npos) << searched;

    const auto id = artist("Linked Band");
    // The artist is linked to 55, which makes the command fetch by id and so reach the second
    // planned failure.
    run("UPDATE artist SET deezer_id = 55 WHERE id = ?", id);
    const auto linked = by_id(id);
    // A failure at Deezer does not fail the command; it is to be found in the log line below.
    ASSERT_TRUE(linked.ok) << linked.json;
    const std::string fetched = log.last_line_with("Deezer get_artist failed");
    // The x delimiter lets the raw string contain a closing parenthesis followed by a quote.
    EXPECT_NE(fetched.find(R"x(err="Api(DeezerApiError { kind: \"DataException\", message: \"no data\", code: none })")x"),
              std::string::npos)
        << fetched;
}

}  // namespace
}  // namespace larkspin::test
