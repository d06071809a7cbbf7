// The station catalogue end to end: a generated listing served from 127.0.0.1
// at the directory's path, downloaded through the commands into a real app.db,
// then searched; the stored rows are checked with the sqlite3 tool on the same
// file.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "core/http/test_network.hpp"
#include "../commands/harness.hpp"
#include "app/commands/radio/radio_commands.hpp"
#include "app/preferences/offline.hpp"
#include "app/radio/catalogue_download.hpp"
#include "app/radio/catalogue_search.hpp"
#include "app/state/app_state.hpp"
#include "core/db/pool.hpp"
#include "core/wire/codec.hpp"
#include "platform/runtime/runtime.hpp"
#include "support/first_start.hpp"
#include "support/http_peers.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::radio {
namespace {

namespace fs = std::filesystem;
using test::Fails;
using test::Succeeds;

// Equal to the limit in the listing's request path below, so the generated listing is as long as a
// request asks for. The expected progress events are derived from it too.
constexpr int kStations = 100'000;
// Mixed case on purpose: rows must come out upper-cased, as station 0 shows when de is stored as
// DE.
const char* const kCodes[] = {"de", "US", "fr", "GB", "nl"};

// Station i: unique votes (most for i = 0), every 7th tagged jazz, every
// 1000th not storable (no address, or a blank name).
std::string station_json(int i) {
    // The spaces around the ordinary names must be trimmed away on storing; a name of nothing but
    // spaces then counts as blank.
    std::string name = i % 1000 == 999 ? "   " : " Station " + std::to_string(i) + " ";
    std::string url = i % 1000 == 500 ? "" : "http://s" + std::to_string(i) + ".example.com/live";
    std::string tags = i % 7 == 0 ? "jazz,smooth" : "pop";
    // url_resolved is empty throughout, so the stored address has to come from url. Votes fall
    // from 100000 to 1 without ties, which makes the order by votes exact.
    return "{\"stationuuid\":\"u" + std::to_string(i) + "\",\"name\":\"" + name + "\",\"url\":\"" + url +
           "\",\"url_resolved\":\"\",\"favicon\":\"\",\"tags\":\"" + tags + "\",\"country\":\"Land " +
           std::to_string(i % 5) + "\",\"countrycode\":\"" + kCodes[i % 5] + "\",\"bitrate\":128,\"votes\":" +
           std::to_string(kStations - i) + ",\"clickcount\":7}";
}

std::string listing(int count) {
    std::string out = "[";
    // One station a line, with the comma before each but the first; a count of 0 gives a valid
    // empty array.
    for (int i = 0; i < count; ++i) {
        if (i) out += ",\n";
        out += station_json(i);
    }
    return out + "]";
}

int storable(int count) {
    int n = 0;
    // Must mirror the two exceptions in station_json. For 100000 stations it leaves out 100 of
    // each kind and gives 99800; for 450 it gives 450, since the first exception is number 500.
    for (int i = 0; i < count; ++i) n += (i % 1000 != 999 && i % 1000 != 500) ? 1 : 0;
    return n;
}

// The served files and the HTTP peer are shared by the whole suite, while each test gets its own
// data root, state and harness. Tests therefore choose what is downloaded by changing the
// directory's address, not the files.
class Catalogue : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new test::TempDir();
        // Each stream is a temporary that closes at the end of its statement, so the files are
        // complete before the server starts.
        std::ofstream(dir->path() / "stations.json") << listing(kStations);
        std::ofstream(dir->path() / "small.json") << listing(450);
        // The first station has an empty resolved address and a member nobody knows, the second
        // has no usable address, and the third has two different ones.
        std::ofstream(dir->path() / "details.json")
            << R"([{"name":" Spaced ","url":"http://a.example.com/","url_resolved":"","homepage":"","favicon":"",)"
               R"("countrycode":"at","stationuuid":"ua","unknown":{"deep":[1,2]}},)"
               R"({"name":"Both","url":"","url_resolved":null},)"
               R"({"name":"Resolved","url":"http://b.example.com/","url_resolved":"http://b2.example.com/",)"
               R"("bitrate":96,"votes":-3,"homepage":null}])";
        // The first station is valid and the fault stands on the second line, where null begins at
        // column 9, the position the expected error gives.
        std::ofstream(dir->path() / "bad.json") << R"([{"name":"A","url":"http://a.example.com/"},)"
                                                   "\n"
                                                   R"({"name":null}])";
        server = new test::PythonHttpPeer(dir->path());
    }
    static void TearDownTestSuite() {
        // The server goes first because it serves files out of the directory.
        delete server;
        delete dir;
    }
    void SetUp() override {
        ASSERT_FALSE(server->base().empty());
        offline::set_offline(false);
        // The data root is seeded before the state is built over the same path.
        auto seeded = test::seed_data_root(tmp.path(), test::FirstStart::AppDatabase);
        ASSERT_TRUE(seeded) << seeded.error();
        state = std::move(*AppState::build(AppPaths::create(tmp.path())));
        h.app->state->manage(state);
        // The fixture keeps a share of the object it hands to the application, so use_dump can
        // change the address the commands download from.
        directory = std::make_shared<CatalogueDirectory>(CatalogueDirectory{server->base()});
        h.app->state->manage(directory);
        commands::register_radio_catalogue_commands(h.table);
    }
    // Runs after a failed test as well, so the one that goes offline can't leave later tests in
    // that mode.
    void TearDown() override { offline::set_offline(false); }

    // One value from the sqlite3 tool on the application database.
    std::string sql(const std::string& query) {
        // The tool is a separate process with its own connection, so it sees committed data only,
        // not what an open transaction has written.
        const auto r = test::run(test::Launch{{"sqlite3", state->app_pool().database_path().string(), query},
                                              test::program_env(tmp.path() / "sqlite3"), tmp.path() / "sql.out",
                                              tmp.path() / "sql.err"});
        // Trailing newlines are stripped so that a single value compares directly with a string.
        std::string out = r.out;
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    std::string ids_of(const std::string& answer) {
        // the stream addresses in the order of the answer, one a line
        std::string out;
        for (std::size_t at = answer.find("\"id\":\"url:"); at != std::string::npos;
             at = answer.find("\"id\":\"url:", at + 1)) {
            // The searched text is 10 characters long, so the address starts there and ends at the
            // next quote.
            const std::size_t from = at + 10;
            out += answer.substr(from, answer.find('"', from) - from) + "\n";
        }
        // Dropping the last newline gives the same shape as sql(), so the two can be compared
        // whole.
        if (!out.empty()) out.pop_back();
        return out;
    }
    void use_dump(const std::string& file, const std::string& mode) {
        // The file and the mode become the front of the address; the listing's own path is added
        // behind them. The mode selects how the file is served: whole, cut off, or with a false or
        // excessive size.
        directory->base_url = server->base() + "/dump/" + file + "/" + mode;
    }

    test::TempDir tmp;
    test::CommandHarness h;
    std::shared_ptr<AppState> state;
    std::shared_ptr<CatalogueDirectory> directory;
    static inline test::TempDir* dir = nullptr;
    static inline test::PythonHttpPeer* server = nullptr;
};

TEST_F(Catalogue, DownloadsStoresAndSearches) {
    EXPECT_TRUE(Succeeds(h.call("resolve_radio_catalogue", R"({"query":"top"})"), "[]"));
    const int stored = storable(kStations);
    // The answer counts the stations stored, 99800, not the 100000 listed.
    ASSERT_TRUE(Succeeds(h.call("download_radio_catalogue"), std::to_string(stored)));

    const auto events = h.take_events();
    std::vector<CatalogueProgress> progress;
    for (const auto& e : events)
        if (e.name == "radio-catalogue:progress") progress.push_back(*wire::from_json<CatalogueProgress>(e.payload_json));
    // The literals below rely on these constants, so a changed step or batch size stops the test
    // here and not in a confusing mismatch.
    ASSERT_EQ(kCatalogueProgressStep, 2000u);
    ASSERT_EQ(kCatalogueBatch, 200u);
    // One download event, then insert events at 0, 2000 and so on up to 100000: 51 of them, 52 in
    // all. Progress counts the stations listed, so it reaches 100000 although 200 are skipped.
    ASSERT_EQ(progress.size(), 2u + kStations / kCatalogueProgressStep);
    EXPECT_EQ(progress.front(), (CatalogueProgress{"download", 0, 0}));
    for (std::size_t k = 1; k + 1 < progress.size(); ++k)
        EXPECT_EQ(progress[k], (CatalogueProgress{"insert", (k - 1) * 2000, kStations}));
    EXPECT_EQ(progress.back(), (CatalogueProgress{"insert", kStations, kStations}));

    EXPECT_EQ(sql("SELECT count(*) FROM radio_station"), std::to_string(stored));
    // FTS5 keeps one docsize row for each indexed document, so this counts what is really in the
    // index.
    EXPECT_EQ(sql("SELECT count(*) FROM radio_station_fts_docsize"), std::to_string(stored));
    // With the count above, this shows that ids run from 1 without gaps: a skipped station uses up
    // none.
    EXPECT_EQ(sql("SELECT min(id) || ' ' || max(id) FROM radio_station"), "1 " + std::to_string(stored));
    EXPECT_EQ(sql("SELECT name || '|' || country_code || '|' || quote(favicon) FROM radio_station WHERE id = 1"),
              "Station 0|DE|NULL");
    EXPECT_NE(sql("SELECT value FROM app_setting WHERE key = 'radio.catalogue.last_synced_at'"), "");

    // Each search is compared with a query written out here and run by the tool, in order as well
    // as content. Note that 4%2 must become the word 42, and that JAZZ must find lower-case tags.
    const std::string columns = "SELECT s.stream_url FROM radio_station s ";
    const struct {
        std::string query;
        std::string expected_sql;
    } searches[] = {
        {"top", columns + "ORDER BY votes DESC LIMIT 100"},
        {"trending", columns + "ORDER BY votes DESC LIMIT 100"},
        {"country: de ", columns + "WHERE country_code = 'DE' ORDER BY votes DESC LIMIT 100"},
        {"tag:JAZZ", columns + "WHERE lower(tags) LIKE '%jazz%' ORDER BY votes DESC LIMIT 100"},
        {"stat 4%2", columns + "JOIN radio_station_fts f ON s.id = f.rowid WHERE radio_station_fts MATCH "
                               "'\"stat\"* \"42\"*' ORDER BY s.votes DESC LIMIT 100"},
    };
    for (const auto& s : searches) {
        const auto answer = h.call("resolve_radio_catalogue", R"({"query":")" + s.query + R"("})");
        ASSERT_TRUE(answer.ok) << s.query << ": " << answer.json;
        const std::string expected = sql(s.expected_sql);
        // Two empty results would compare equal and prove nothing.
        EXPECT_FALSE(expected.empty()) << s.query;
        EXPECT_EQ(ids_of(answer.json), expected) << s.query;
    }
    EXPECT_TRUE(Succeeds(h.call("resolve_radio_catalogue", R"({"query":"top","limit":1})"),
                         R"([{"id":"url:http://s0.example.com/live","title":"Station 0","artist":"Land 0",)"
                         R"("album":"Jazz","durationMs":0,"artworkUrl":null,"icyUrl":"http://s0.example.com/live"}])"));
    EXPECT_TRUE(Fails(h.call("resolve_radio_catalogue", R"({"query":"country:deu"})"),
                      R"("country code must be ISO 3166-1 alpha-2")"));
    EXPECT_TRUE(Fails(h.call("set_radio_preferred_country", R"({"code":"aq"})"),
                      R"("country code must be one of the supported ISO 3166-1 alpha-2 codes")"));

    // Clearing removes stations, index rows and the time together; without the time, the blank
    // query answers an empty list again.
    ASSERT_TRUE(Succeeds(h.call("clear_radio_catalogue"), "null"));
    EXPECT_EQ(sql("SELECT count(*) FROM radio_station"), "0");
    EXPECT_EQ(sql("SELECT count(*) FROM radio_station_fts_docsize"), "0");
    EXPECT_TRUE(Succeeds(h.call("radio_catalogue_status"), R"({"count":0,"lastSyncedAt":null,"localFirst":false})"));
    EXPECT_TRUE(Succeeds(h.call("resolve_radio_catalogue", R"({"query":""})"), "[]"));
}

TEST_F(Catalogue, FailuresLeaveTheCatalogueAsTheStateModelSays) {
    use_dump("small.json", "whole");
    ASSERT_TRUE(Succeeds(h.call("download_radio_catalogue"), std::to_string(storable(450))));
    // Kept to show later that a failed download doesn't touch the time of the last good one.
    const std::string synced = sql("SELECT value FROM app_setting WHERE key = 'radio.catalogue.last_synced_at'");

    // Refused before any of the body is taken in: the earlier catalogue stays.
    const struct {
        // The limit is 134217728 bytes. The first mode announces one byte more, and its error
        // repeats that size; the second error can name the limit alone.
        std::string mode;
        std::string error;
    } refusals[] = {
        {"claim" + std::to_string(kCatalogueMaxBytes + 1), R"x("station dump too large (134217729 bytes, max 134217728)")x"},
        {"flood" + std::to_string(kCatalogueMaxBytes), R"x("station dump exceeds max size (134217728 bytes)")x"},
    };
    for (const auto& r : refusals) {
        use_dump("small.json", r.mode);
        EXPECT_TRUE(Fails(h.call("download_radio_catalogue"), r.error)) << r.mode;
        EXPECT_EQ(sql("SELECT count(*) FROM radio_station"), std::to_string(storable(450))) << r.mode;
    }
    use_dump("missing.json", "whole");
    EXPECT_FALSE(h.call("download_radio_catalogue").ok);

    // A listing cut in the middle is never stored: the earlier catalogue stays
    // whole, with its time, and nothing of the cut one was written.
    use_dump("stations.json", "drop");
    const auto broken = h.call("download_radio_catalogue");
    ASSERT_FALSE(broken.ok);
    // Only the start of the message is compared; what follows it depends on how the read failed.
    EXPECT_TRUE(broken.json.starts_with(R"("catalogue read failed: )")) << broken.json;
    EXPECT_EQ(sql("SELECT count(*) FROM radio_station"), std::to_string(storable(450)));
    EXPECT_EQ(sql("SELECT count(*) FROM radio_station_fts_docsize"), std::to_string(storable(450)));
    EXPECT_EQ(sql("SELECT value FROM app_setting WHERE key = 'radio.catalogue.last_synced_at'"), synced);
    // An unchanged highest id rules out rows added behind the old ones.
    EXPECT_EQ(sql("SELECT max(id) FROM radio_station"), std::to_string(storable(450)));

    offline::set_offline(true);
    // Drops the events of the earlier downloads, so the empty list at the end speaks for the
    // offline call alone: it is refused before its first progress event.
    h.take_events();
    const auto offline = h.call("download_radio_catalogue");
    EXPECT_FALSE(offline.ok);
    EXPECT_NE(offline.json.find("offline_radio_catalogue"), std::string::npos) << offline.json;
    EXPECT_TRUE(h.take_events().empty());
}

// The fetch on its own: the listing's bytes as served, or the failing step's text.
TEST_F(Catalogue, FetchesTheStationDumpByItsAddress) {
    const std::string listing_path = "/json/stations/search?hidebroken=true&order=votes&reverse=true&limit=100000";
    const auto body = fetch_station_dump(server->base() + "/dump/small.json/whole" + listing_path);
    ASSERT_TRUE(body) << body.error().to_string();
    // The bytes come back unparsed, so they must equal the generated text exactly.
    EXPECT_EQ(*body, listing(450));
    const auto claimed = fetch_station_dump(server->base() + "/dump/small.json/claim134217729" + listing_path);
    ASSERT_FALSE(claimed);
    EXPECT_EQ(claimed.error().to_string(), "station dump too large (134217729 bytes, max 134217728)");
}

// The request's one limit is its 90 s: an answer that starts after the client's
// default wait (cut to 2 s here) is read.
TEST_F(Catalogue, TheListingMayStartAfterTheClientsDefaultWait) {
    // Has to be a named local: a temporary would be gone before the fetch begins. The answer
    // starts after 3 s, past the 2 s wait set here.
    const http::ScopedTestNetwork quick_default({.default_wait = std::chrono::seconds(2)});
    const auto body = fetch_station_dump(server->base() + "/late/small.json?for=3");
    ASSERT_TRUE(body) << body.error().to_string();
    EXPECT_EQ(*body, listing(450));
}

TEST_F(Catalogue, StoresEachStationAsTheListingGivesIt) {
    use_dump("details.json", "whole");
    ASSERT_TRUE(Succeeds(h.call("download_radio_catalogue"), "2"));
    // quote() tells NULL from empty text. An empty homepage stays empty while an empty favicon
    // becomes NULL; missing votes become 0, a missing country code empty text, and negative votes
    // are kept. The resolved address wins when there is one.
    EXPECT_EQ(sql("SELECT group_concat(id || '|' || stationuuid || '|' || name || '|' || stream_url || '|' ||"
                  " quote(homepage) || '|' || quote(favicon) || '|' || country_code || '|' || quote(bitrate) || '|' ||"
                  " votes, ';') FROM radio_station"),
              "1|ua|Spaced|http://a.example.com/|''|NULL|AT|NULL|0;"
              "2||Resolved|http://b2.example.com/|NULL|NULL||96|-3");
    EXPECT_EQ(sql("SELECT rowid FROM radio_station_fts WHERE radio_station_fts MATCH 'spaced'"), "1");

    // A member of the wrong type makes the listing unreadable; nothing was committed yet.
    use_dump("bad.json", "whole");
    // The valid first station of this listing isn't stored either: the two rows from before are
    // still the whole catalogue.
    const auto bad = h.call("download_radio_catalogue");
    EXPECT_TRUE(Fails(bad, R"("parse station dump: invalid type: null, expected a string at line 2 column 9")"));
    EXPECT_EQ(sql("SELECT count(*) FROM radio_station"), "2");
    EXPECT_NE(sql("SELECT value FROM app_setting WHERE key = 'radio.catalogue.last_synced_at'"), "");
}

// Two downloads and a clear handed over at once, on a pool with a thread for
// each: they take turns in the order made, so the catalogue ends as the whole
// of one listing, its full-text rows in step.
TEST_F(Catalogue, OverlappingWritesNeverMixTwoListings) {
    // The harness's runtime is replaced before any command starts. With three threads the commands
    // could truly overlap, so turns taken are not just the result of a lack of threads.
    h.app->runtime->shutdown();
    h.app->runtime = std::make_shared<runtime::Runtime>(1, 3);
    use_dump("stations.json", "whole");
    const int stored = storable(kStations);
    auto first = h.start("download_radio_catalogue");
    auto clear = h.start("clear_radio_catalogue");
    auto second = h.start("download_radio_catalogue");
    // Waiting with a bound comes before get(), which would block for good if the commands held
    // each other up.
    for (auto* answer : {&first, &clear, &second})
        ASSERT_EQ(answer->wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_TRUE(Succeeds(first.get(), std::to_string(stored)));
    EXPECT_TRUE(Succeeds(clear.get(), "null"));
    EXPECT_TRUE(Succeeds(second.get(), std::to_string(stored)));
    EXPECT_EQ(sql("SELECT count(*) FROM radio_station"), std::to_string(stored));
    EXPECT_EQ(sql("SELECT count(*) FROM radio_station_fts_docsize"), std::to_string(stored));
    // The index number is part of each stationuuid, so rows of two listings mixed together would
    // show up as duplicates.
    EXPECT_EQ(sql("SELECT count(DISTINCT stationuuid) FROM radio_station"), std::to_string(stored));
    // The clear in the middle removes the time, so the one found here was written by the second
    // download.
    EXPECT_NE(sql("SELECT value FROM app_setting WHERE key = 'radio.catalogue.last_synced_at'"), "");
}

}  // namespace
}  // namespace larkspin::radio
