// The catalogue's search and settings over stations written straight into a
// real app.db: the query forms, limits, the items made of rows, and the stored
// switches, through the commands.
#include "app/radio/catalogue_search.hpp"

#include <gtest/gtest.h>

#include <string>

#include "../commands/harness.hpp"
#include "app/commands/radio/radio_commands.hpp"
#include "support/active_profile.hpp"
#include "support/json_value.hpp"

namespace larkspin::radio {
namespace {

using test::Fails;
using test::Succeeds;

// The whole text must be one optional sign and digits: a leading space, a trailing letter or a
// lone "+" gives nullopt. 9223372036854775808, one past INT64_MAX, also gives nullopt instead of
// being clamped.
TEST(CatalogueText, SettingNumbers) {
    const struct {
        std::string text;
        std::optional<std::int64_t> value;
    } cases[] = {
        {"1734567890123", 1734567890123}, {"+42", 42}, {"-7", -7}, {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN}, {"9223372036854775808", std::nullopt}, {"1.5", std::nullopt},
        {"", std::nullopt}, {"+", std::nullopt}, {" 5", std::nullopt}, {"5x", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_setting_int(c.text), c.value) << c.text;
}

// Punctuation inside a word is dropped without splitting it, so hip-hop becomes hiphop; white
// space, including the no-break space U+00A0, separates words. Each word left is quoted and
// followed by * for a prefix match. A query with no letter or digit has no expression at all,
// which differs from an empty one.
TEST(CatalogueText, FullTextExpressionsKeepOnlyLettersAndDigits) {
    const struct {
        std::string query;
        std::optional<std::string> expression;
    } cases[] = {
        {"jazz  radio", R"("jazz"* "radio"*)"},
        {"hip-hop rock'n'roll", R"("hiphop"* "rocknroll"*)"},
        {"Country:de", R"("Countryde"*)"},
        {"Ünïcöde\u00a0日本 80s", R"("Ünïcöde"* "日本"* "80s"*)"},
        {"\" OR * NEAR(", R"("OR"* "NEAR"*)"},  // quoted: words, never operators
        {"?!*\"-", std::nullopt},
        {"  ", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(fts_match_query(c.query), c.expression) << c.query;
}

// The title is trimmed, an empty country becomes "Internet Radio", and the album is the first tag
// with each word's first letter raised: hip-hop gives Hip-Hop, but rOCK gives ROCK because the
// other letters are kept. The first tag of ",pop" is empty, so that item has no album. The last
// field repeats the address, except for the lower-case .m3u8 row and the rows whose bitrate is 0
// or missing.
TEST(CatalogueText, ItemsMadeOfRows) {
    const struct {
        CatalogueStationRow row;
        plugins::ResolvedTrack item;
    } cases[] = {
        {{"http://a.example.com/live", "  Alpha  ", "Germany", "hip-hop,rap", "http://a.example.com/i.png", 128},
         {"url:http://a.example.com/live", "Alpha", "Germany", "Hip-Hop", 0, "http://a.example.com/i.png",
          "http://a.example.com/live"}},
        {{"http://b.example.com/x.m3u8", "B", "", ",pop", "", 128},
         {"url:http://b.example.com/x.m3u8", "B", "Internet Radio", std::nullopt, 0, std::nullopt, std::nullopt}},
        {{"http://c.example.com/X.M3U8", "C", "", "80s pop", std::nullopt, 64},
         {"url:http://c.example.com/X.M3U8", "C", "Internet Radio", "80s Pop", 0, std::nullopt,
          "http://c.example.com/X.M3U8"}},
        {{"http://d.example.com/d.mpd", "D", "", "straße rOCK", std::nullopt, 0},
         {"url:http://d.example.com/d.mpd", "D", "Internet Radio", "Straße ROCK", 0, std::nullopt, std::nullopt}},
        {{"http://e.example.com/", "E", "", "ßound", std::nullopt, std::nullopt},
         {"url:http://e.example.com/", "E", "Internet Radio", "SSound", 0, std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) EXPECT_EQ(station_item(c.row), c.item) << c.row.name;
}

// Fills the application database directly, without a download, so each test knows which station
// number carries which votes, country and tags. No synchronisation time is stored here; a test
// that wants search results must call synced() first.
class CatalogueSearch : public test::ActiveProfileTest {
protected:
    void SetUp() override {
        // The base set-up comes first because the inherited state is handed to the harness on the
        // next line and used by app_sql below.
        ActiveProfileTest::SetUp();
        h.app->state->manage(state);
        commands::register_radio_catalogue_commands(h.table);
        // 600 stations, votes 600 down to 1; station 1 of country DE with odd tags.
        for (int i = 1; i <= 600; ++i) {
            // Station 1 carries both LIKE wildcards, % and _, as plain characters, and station 2
            // an upper-case letter outside ASCII. From station 3 on, odd numbers are jazz and even
            // ones pop.
            const std::string tags = i == 1 ? "50%_off,Jazz" : i == 2 ? "ÉLECTRO" : i % 2 ? "jazz" : "pop";
            // Votes are 601 - i, so descending votes equal ascending station numbers, and the
            // expected lists below can be written in counting order.
            app_sql("INSERT INTO radio_station (id, stationuuid, name, stream_url, country, country_code, tags, votes)"
                    " VALUES (?, '', ?, ?, '', ?, ?, ?)",
                    i, "Station " + std::to_string(i), "http://s" + std::to_string(i) + ".example.com/",
                    i <= 3 ? "DE" : "US", tags, 601 - i);
            // The full-text row is inserted by hand with the station's id as its rowid; a word
            // search finds nothing for a station that lacks one.
            app_sql("INSERT INTO radio_station_fts (rowid, name, tags, country) VALUES (?, ?, ?, '')", i,
                    "Station " + std::to_string(i), tags);
        }
    }

    template <class... Values>
    void app_sql(std::string_view sql, const Values&... values) {
        // ASSERT_TRUE returns from the enclosing function, so this helper has to be void, and a
        // failed statement ends the helper but not the test that called it.
        auto done = state->app_pool().with_connection(
            [&](db::SqliteConnection& conn) { return conn.execute(sql, values...); });
        ASSERT_TRUE(done) << sql << ": " << done.error().message;
    }
    void synced(const std::string& value) {
        // The upsert lets a test set the time again, and the text is stored as given, so malformed
        // values such as "1.5" can be tried.
        app_sql("INSERT INTO app_setting (key, value, value_type, updated_at) VALUES (?, ?, 'string', 0)"
                " ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                std::string(kLastSyncedAtKey), value);
    }
    // The station numbers an answer lists, in its order.
    std::vector<int> numbers(const std::string& query, const std::string& limit = "") {
        // The query goes through to_json to be quoted and escaped; the limit is pasted in as a
        // bare number, and an empty one leaves the member out so that the default applies.
        const std::string args =
            R"({"query":)" + wire::to_json(query) + (limit.empty() ? "" : R"(,"limit":)" + limit) + "}";
        const auto answer = h.call("resolve_radio_catalogue", args);
        // This function returns a value, so it can't use ASSERT; a failed call is reported and the
        // scan goes on over its answer.
        EXPECT_TRUE(answer.ok) << query << ": " << answer.json;
        std::vector<int> out;
        // The searched text is 17 characters long, so at + 17 is the first digit of the number,
        // and stoi stops at the closing quote.
        for (std::size_t at = answer.json.find("\"title\":\"Station "); at != std::string::npos;
             at = answer.json.find("\"title\":\"Station ", at + 1))
            out.push_back(std::stoi(answer.json.substr(at + 17)));
        return out;
    }

    test::CommandHarness h;
};

TEST_F(CatalogueSearch, QueryFormsAndLimits) {
    EXPECT_TRUE(numbers("top").empty());  // no synchronisation time yet: no catalogue
    // A stored time that isn't a whole number counts as no synchronisation.
    synced("1.5");
    EXPECT_TRUE(numbers("").empty());
    synced("+1734567890123");

    // A blank query lists the top stations, 100 of them when no limit is given.
    EXPECT_EQ(numbers("  ").size(), 100u);
    // A limit of 0 is raised to 1, and one of 1000 is cut to 500 although 600 stations exist.
    EXPECT_EQ(numbers("trending", "0"), std::vector<int>{1});
    EXPECT_EQ(numbers("top", "1000").size(), 500u);
    // Spaces around the query and the code are ignored, and the code matches in either case.
    EXPECT_EQ(numbers(" country: de "), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(numbers("country:xx").empty());
    EXPECT_EQ(numbers("tag:50%_"), std::vector<int>{1});
    EXPECT_EQ(numbers("tag:", "1000").size(), 500u);  // every station matches
    EXPECT_TRUE(numbers("tag:électro").empty());  // the database lower-cases ASCII only
    EXPECT_TRUE(numbers("TOP").empty());           // a word search, not the top list
    // The prefix is case-sensitive; otherwise the text is searched as the single word Countryde,
    // which no station has.
    EXPECT_TRUE(numbers("Country:de").empty());
    // Both words are prefixes and both must match: 59 finds 59 and 590 to 599, but not 159.
    EXPECT_EQ(numbers("stat 59"), (std::vector<int>{59, 590, 591, 592, 593, 594, 595, 596, 597, 598, 599}));
    EXPECT_TRUE(numbers("?!").empty());
    // A malformed code is an error, unlike the well-formed but unused xx above, which gives an
    // empty list.
    for (const char* bad : {"country:", "country:deu", "country: d1"})
        EXPECT_TRUE(Fails(h.call("resolve_radio_catalogue", R"({"query":")" + std::string(bad) + R"("})"),
                          R"("country code must be ISO 3166-1 alpha-2")"))
            << bad;
}

TEST_F(CatalogueSearch, StatusAndStoredSwitches) {
    // The count is of stored rows and doesn't depend on a synchronisation time, though a search
    // without one lists nothing.
    EXPECT_TRUE(Succeeds(h.call("radio_catalogue_status"), R"({"count":600,"lastSyncedAt":null,"localFirst":false})"));
    synced("+77");
    EXPECT_TRUE(Succeeds(h.call("set_radio_catalogue_local_first", R"({"enabled":true})"), "null"));
    EXPECT_TRUE(Succeeds(h.call("radio_catalogue_status"), R"({"count":600,"lastSyncedAt":77,"localFirst":true})"));
    // The stored text is compared by case: TRUE reads as off.
    app_sql("UPDATE app_setting SET value = 'TRUE' WHERE key = ?", std::string(kLocalFirstKey));
    EXPECT_TRUE(Succeeds(h.call("radio_catalogue_status"), R"({"count":600,"lastSyncedAt":77,"localFirst":false})"));

    EXPECT_TRUE(Succeeds(h.call("get_radio_preferred_country"), "null"));
    // The code is trimmed and upper-cased before it is stored, so " de " reads back as DE.
    EXPECT_TRUE(Succeeds(h.call("set_radio_preferred_country", R"({"code":" de "})"), "null"));
    EXPECT_TRUE(Succeeds(h.call("get_radio_preferred_country"), R"("DE")"));
    // Two letters are not enough: the code must be on the supported list, which has neither UK, AQ
    // nor CF.
    for (const char* refused : {"UK", "AQ", "cf", "DEU"})
        EXPECT_TRUE(Fails(h.call("set_radio_preferred_country", R"({"code":")" + std::string(refused) + R"("})"),
                          R"("country code must be one of the supported ISO 3166-1 alpha-2 codes")"))
            << refused;
    // The refusals above left the earlier choice in place; the empty code below is what removes
    // it.
    EXPECT_TRUE(Succeeds(h.call("get_radio_preferred_country"), R"("DE")"));
    EXPECT_TRUE(Succeeds(h.call("set_radio_preferred_country", R"({"code":""})"), "null"));
    EXPECT_TRUE(Succeeds(h.call("get_radio_preferred_country"), "null"));
}

// The setting write the switch, the download and the clear share: text, stamped
// now; a row that exists keeps its own value type.
TEST_F(CatalogueSearch, SettingsAreWrittenAsTextStampedNow) {
    // The seeded row has the type bool and the time 0, so the query below can tell a kept type and
    // a new stamp from defaults.
    app_sql("INSERT INTO app_setting (key, value, value_type, updated_at) VALUES ('x.kept', '1', 'bool', 0)");
    auto rows = state->app_pool().with_connection(
        [](db::SqliteConnection& conn) -> tl::expected<std::vector<std::string>, DatabaseError> {
            if (auto done = write_app_setting(conn, "x.new", "v1"); !done) return tl::unexpected(done.error());
            if (auto done = write_app_setting(conn, "x.kept", "v2"); !done) return tl::unexpected(done.error());
            auto stmt = conn.bound(
                "SELECT key || '|' || value || '|' || value_type || '|' || (updated_at > 0) FROM app_setting"
                " WHERE key LIKE 'x.%' ORDER BY key");
            if (!stmt) return tl::unexpected(stmt.error());
            std::vector<std::string> out;
            for (;;) {
                auto row = (*stmt)->step();
                if (!row) return tl::unexpected(row.error());
                // step() has three outcomes: an error, true for a row ready to read, and false at
                // the end, where the collected rows are returned.
                if (!*row) return out;
                out.push_back((*stmt)->column_text(0).value_or(""));
            }
        });
    ASSERT_TRUE(rows) << rows.error().message;
    EXPECT_EQ(*rows, (std::vector<std::string>{"x.kept|v2|bool|1", "x.new|v1|string|1"}));
}

TEST(CatalogueWithoutProfile, PreferredCountryNeedsOneButARefusedCodeComesFirst) {
    // Declared before the harness, the directory is destroyed after it, and so outlives the state
    // built over its path.
    test::TempDir tmp;
    test::CommandHarness h;
    h.app->state->manage(std::shared_ptr<AppState>(std::move(*AppState::build(AppPaths::create(tmp.path())))));
    commands::register_radio_catalogue_commands(h.table);
    EXPECT_TRUE(Fails(h.call("get_radio_preferred_country"), R"("no profile is currently active")"));
    // DE passes the code check and fails for want of a profile, while AQ below is refused for its
    // code in the same situation, which shows the order of the two checks.
    EXPECT_TRUE(Fails(h.call("set_radio_preferred_country", R"({"code":"DE"})"), R"("no profile is currently active")"));
    EXPECT_TRUE(Fails(h.call("set_radio_preferred_country", R"({"code":"AQ"})"),
                      R"("country code must be one of the supported ISO 3166-1 alpha-2 codes")"));
}

}  // namespace
}  // namespace larkspin::radio
