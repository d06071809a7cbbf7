// The similar-artist commands on a real profile against a loopback stand-in of
// Last.fm and Deezer: where the list comes from, the shared 30-day cache as
// sqlite3 reads it, offline answers from rows of any age, the user's own list,
// and the bound on Deezer picture searches running at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/commands/artist/artist_commands.hpp"
#include "app/commands/home/home_commands.hpp"
#include "app/commands/radio/radio_commands.hpp"
#include "app/metadata/artwork_fixture.hpp"
#include "support/json_value.hpp"
#include "support/log_capture.hpp"

namespace larkspin::test {
namespace {

class SimilarArtistsTest : public MetadataArtworkFixture {
protected:
    // The base set-up goes first, because the lines after it fill h.table and ask deezer for its
    // address.
    void SetUp() override {
        MetadataArtworkFixture::SetUp();
        commands::register_artist_radio_commands(h.table);
        commands::register_home_suggestion_commands(h.table);
        commands::register_similar_commands(h.table);
        // Last.fm calls reach the same server as Deezer's, so only the "/2.0/" path tells them
        // apart in plans and in the log.
        setting("lastfm.api_base", deezer->base() + "/2.0/");
    }
    Answer by_id(std::int64_t artist_id) {
        return h.call("get_similar_artists", R"({"artistId":)" + std::to_string(artist_id) + "}");
    }
    // The name goes into the JSON unescaped, so callers pass names without quotes or backslashes.
    Answer by_name(const std::string& name) {
        return h.call("get_similar_artists_by_name", R"({"name":")" + name + R"("})");
    }
    // "source|lifetime|payload" of the cached row.
    std::string cached(const std::string& key) {
        // The times are in milliseconds: thirty days is 30 * 86400 * 1000 = 2592000000. A missing
        // row gives an empty string, which fails the starts_with checks.
        return text("SELECT source || '|' || (expires_at - fetched_at) || '|' || payload FROM lastfm_similar"
                    " WHERE name_canonical = '" + key + "'").value_or("");
    }
    // Scores are strings here ("0.5"), unlike the numbers in the cached payload, and each entry
    // carries the grey star picture.
    static std::string lastfm_list(int n) {
        std::string list = R"({"similarartists":{"artist":[)";
        for (int i = 0; i < n; ++i) {
            if (i > 0) list += ",";
            list += R"({"name":"Near )" + std::to_string(i) + R"(","match":"0.5","image":[)" +
                    R"({"#text":"https://lastfm.example/2a96cbd8b46e442fc41c2b86b821562f.png","size":"mega"}]})";
        }
        return list + "]}}";
    }
    // A search page naming every "Near i", so each picture search finds its own artist.
    static std::string search_page(int n) {
        // Ids start at 100, so "Near 3" has id 103. No entry has a picture field, so a search
        // finds the artist but no picture.
        std::string page = R"({"data":[)";
        for (int i = 0; i < n; ++i) {
            if (i > 0) page += ",";
            page += R"({"id":)" + std::to_string(100 + i) + R"(,"name":"Near )" + std::to_string(i) + R"("})";
        }
        return page + "]}";
    }
    static wire::Value::Array entries_of(const std::string& json) {
        const wire::Value parsed = parse_json(json);
        return parsed.elements();
    }
    std::vector<std::string> names_of(const std::string& json) {
        std::vector<std::string> names;
        for (const auto& entry : entries_of(json)) names.push_back(as<std::string>(entry["name"]));
        return names;
    }
};

TEST_F(SimilarArtistsTest, LastfmListIsCachedThirtyDaysAndAFreshRowCostsNoRequest) {
    setting("app.lastfm_api_key", "KEY1");
    // "body" takes the raw response text, so wire::to_json turns the whole JSON text into one
    // quoted string. Fifteen entries are served, more than the twelve that are kept.
    deezer->plan(R"({"/2.0/": [{"body": )" + wire::to_json(lastfm_list(15)) + R"(}],
                     "/search/artist": [{"body": )" + wire::to_json(search_page(15)) + "}]}");
    const auto near = artist("  NEAR   1 ");
    // The displayed name differs from "Near 1" in spaces and case, so the entry can be linked to
    // this artist only through canonical_name.
    run("UPDATE artist SET canonical_name = 'near 1' WHERE id = ?", near);

    const auto first = by_name(" Seed Band ");
    ASSERT_TRUE(first.ok) << first.json;
    const auto answer = entries_of(first.json);
    ASSERT_EQ(answer.size(), 12U);
    EXPECT_EQ(as<std::string>(answer[0]["name"]), "Near 0");
    EXPECT_EQ(as<std::string>(answer[0]["source"]), "lastfm");
    EXPECT_TRUE(answer[0]["picture_url"].is_null());  // Last.fm's grey star is never shown
    EXPECT_EQ(as<std::int64_t>(answer[1]["library_artist_id"]), near);
    EXPECT_TRUE(answer[2]["library_artist_id"].is_null());

    const auto lines = deezer->request_lines();
    // The list is asked for before any picture. The name is sent trimmed but with its capitals,
    // and its inner space becomes "+".
    EXPECT_EQ(lines.front(), "GET /2.0/?method=artist.getsimilar&artist=Seed+Band&api_key=KEY1&format=json&autocorrect=1&limit=12");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.starts_with("GET /search/artist"); }), 12);
    const std::string row = cached("seed band");
    // The stored row still has Last.fm's picture address, while the answer above has null: the
    // star is dropped after the cache, not before it.
    EXPECT_TRUE(row.starts_with("lastfm|2592000000|[{\"name\":\"Near 0\",\"match_score\":0.5,\"picture_url\":\"https://")) << row;
    // COUNT(picture_url) skips nulls, so "12|0" means twelve artists recorded, none with a
    // picture. Finding no picture is remembered too; otherwise the second call below would search
    // again.
    EXPECT_EQ(app_db_value("SELECT COUNT(*), COUNT(picture_url) FROM metadata_artist"), "12|0\n");
    EXPECT_EQ(app_db_value("SELECT source, expires_at - fetched_at FROM lastfm_similar"), "lastfm|2592000000\n");

    // The row is fresh and every picture record too: nothing is asked again.
    const auto before = deezer->request_count();
    const auto second = by_name("seed band");
    ASSERT_TRUE(second.ok) << second.json;
    EXPECT_EQ(names_of(second.json), names_of(first.json));
    EXPECT_EQ(deezer->request_count(), before);
}

TEST_F(SimilarArtistsTest, DeezerRelatedListAnswersWhenLastfmGivesNothing) {
    struct Case {
        const char* name;
        const char* key;           // none: no Last.fm request at all
        const char* lastfm_answer;
    };
    const Case cases[] = {
        {"no key", nullptr, R"({"json": {}})"},
        {"unknown artist", "K", R"({"json": {"error": 6, "message": "The artist you supplied could not be found"}})"},
        {"empty list", "K", R"({"json": {"similarartists": {"artist": []}}})"},
        {"refusal", "K", R"({"status": 403, "json": {"error": 10, "message": "Invalid API key"}})"},
    };
    // Each case gets its own Deezer id (501, 502 and so on) and its own artist name, so no case is
    // answered from the list an earlier one cached.
    std::int64_t deezer_id = 500;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The key set by the previous case is removed first, so a case without a key has none.
        exec("DELETE FROM app_setting WHERE key = 'app.lastfm_api_key'");
        if (c.key) setting("app.lastfm_api_key", c.key);
        ++deezer_id;
        const std::string related = "/artist/" + std::to_string(deezer_id) + "/related";
        deezer->plan(std::string(R"({"/2.0/": [)") + c.lastfm_answer + R"(], ")" + related +
                     R"(": [{"json": {"data": [{"id": 1, "name": "Rel A"}, {"id": 2, "name": "Rel B"},
                         {"id": 3, "name": "Rel C", "picture_xl": "https://e-cdns-images.dzcdn.net/images/artist//1000x1000.jpg"}]}}],
                        "/search/artist": [{"json": {"data": []}}]})");
        const auto before = deezer->request_lines().size();
        const auto id = artist(std::string("Source ") + c.name, deezer_id);
        const auto answer = by_id(id);
        ASSERT_TRUE(answer.ok) << answer.json;
        const auto entries = entries_of(answer.json);
        ASSERT_EQ(entries.size(), 3U);
        std::vector<float> scores;
        for (const auto& e : entries) scores.push_back(as<float>(e["match_score"]));
        // The score falls with the rank: 1 - i/n, here 1, 2/3 and 1/3. The expected values repeat
        // the float subtraction, because 2.0F / 3.0F rounds to a different float and would not
        // compare equal.
        EXPECT_EQ(scores, (std::vector<float>{1.0F, 1.0F - 1.0F / 3.0F, 1.0F - 2.0F / 3.0F}));
        EXPECT_EQ(as<std::string>(entries[0]["source"]), "deezer");
        EXPECT_TRUE(entries[2]["picture_url"].is_null());  // Deezer's placeholder is dropped
        EXPECT_TRUE(cached("source " + std::string(c.name)).starts_with("deezer|2592000000|[")) << cached("source " + std::string(c.name));
        const auto lines = deezer->request_lines();
        // Only the lines added by this case count; earlier cases have already asked Last.fm.
        const bool asked_lastfm = std::any_of(lines.begin() + static_cast<long>(before), lines.end(),
                                              [](const auto& l) { return l.starts_with("GET /2.0/"); });
        // With a key, Last.fm must have been tried before Deezer answered, also when it refused
        // with 403.
        EXPECT_EQ(asked_lastfm, c.key != nullptr);
    }
}

TEST_F(SimilarArtistsTest, DeezerSearchByNameAcceptsAFeaturedCreditAndAFailureStoresNothing) {
    deezer->plan(R"({"/search/artist": [{"json": {"data": [{"id": 7, "name": "Alder Band"}, {"id": 9, "name": "Alder feat. Guest"}]}}],
                     "/artist/9/related": [{"status": 429, "json": {}}]})");
    // A rate-limited related list gives the user an empty list and not an error. No row is
    // written, so the empty answer does not stay for thirty days.
    EXPECT_TRUE(Succeeds(by_name("Alder"), "[]"));
    auto lines = deezer->request_lines();
    EXPECT_EQ(lines.back(), "GET /artist/9/related");  // the featured credit was chosen, not "Alder Band"
    EXPECT_EQ(app_db_value("SELECT COUNT(*) FROM lastfm_similar"), "0\n");

    // The search succeeds but no result fits the name, so no related list is requested and again
    // nothing is stored.
    deezer->plan(R"({"/search/artist": [{"json": {"data": [{"id": 7, "name": "Birch Band"}]}}]})");
    EXPECT_TRUE(Succeeds(by_name("Birch"), "[]"));
    lines = deezer->request_lines();
    EXPECT_TRUE(lines.back().starts_with("GET /search/artist")) << lines.back();
    EXPECT_EQ(app_db_value("SELECT COUNT(*) FROM lastfm_similar"), "0\n");
}

// The log line of a failed Deezer call carries the error's diagnostic form, the
// variant and its values, not the sentence shown to the user.
TEST_F(SimilarArtistsTest, DeezerFailuresAreLoggedInTheirDiagnosticForm) {
    auto& log = LogCapture::instance();
    deezer->plan(R"({"/search/artist": [{"json": {"error": {"type": "DataException", "message": "no data"}}}]})");
    EXPECT_TRUE(Succeeds(by_name("Cedar"), "[]"));
    const std::string search = log.last_line_with("Deezer search_artist failed");
    // The raw string keeps its backslashes: the log line holds the error text with its quotes
    // escaped.
    EXPECT_NE(search.find(R"(Api(DeezerApiError { kind: \"DataException\", message: \"no data\", code: none }))"),
              std::string::npos)
        << search;

    // Now the search succeeds, so the failure comes from the second step, the related list.
    deezer->plan(R"({"/search/artist": [{"json": {"data": [{"id": 9, "name": "Cedar"}]}}],
                     "/artist/9/related": [{"status": 429, "json": {}}]})");
    EXPECT_TRUE(Succeeds(by_name("Cedar"), "[]"));
    const std::string related = log.last_line_with("Deezer get_related_artists failed");
    EXPECT_NE(related.find("RateLimited"), std::string::npos) << related;
}

TEST_F(SimilarArtistsTest, OfflineAnswersFromRowsOfAnyAgeWithoutARequest) {
    // The last two values are fetched_at and expires_at, 1 and 2 ms after the epoch, so the row
    // expired long ago.
    exec(R"(INSERT INTO lastfm_similar VALUES ('old band',
            '[{"name":"Kept","match_score":0.25,"picture_url":"https://cdn.example.com/k.jpg","source":"lastfm"}]',
            'lastfm', 1, 2))");
    offline::set_offline(true);
    EXPECT_TRUE(Succeeds(by_name("Old Band"),
                         R"([{"name":"Kept","match_score":0.25,"picture_url":"https://cdn.example.com/k.jpg",)"
                         R"("picture_path":null,"library_artist_id":null,"source":"lastfm"}])"));
    // Offline, a name without a row gives an empty list and not an error.
    EXPECT_TRUE(Succeeds(by_name("Never Cached"), "[]"));
    EXPECT_EQ(deezer->request_count(), 0U);

    // Online the same expired row is fetched again.
    offline::set_offline(false);
    deezer->plan(R"({"/search/artist": [{"json": {"data": []}}]})");
    // The old row still holds "Kept", yet the answer is empty: online, an expired row is not used
    // when the search finds nobody.
    EXPECT_TRUE(Succeeds(by_name("Old Band"), "[]"));
    EXPECT_GT(deezer->request_count(), 0U);
}

TEST_F(SimilarArtistsTest, TheUsersOwnListWinsWithRankScoresAndNoNetwork) {
    // The seed has a Deezer id, so an answer from the custom list is not just the result of having
    // no id to look up.
    const auto seed = artist("Seed", 77);
    std::vector<std::int64_t> own;
    for (const char* name : {"First", "Second", "Third"}) own.push_back(artist(name));
    for (std::size_t i = 0; i < own.size(); ++i)
        run("INSERT INTO artist_similar_custom (artist_id, similar_artist_id, position) VALUES (?, ?, ?)", seed, own[i],
            static_cast<std::int64_t>(i));
    offline::set_offline(true);
    const auto answer = by_id(seed);
    ASSERT_TRUE(answer.ok) << answer.json;
    // Scores are again 1 - i/3 in float, which is why 0.6666666 is printed; dividing 2 by 3
    // directly would print 0.6666667.
    EXPECT_EQ(answer.json,
              R"([{"name":"First","match_score":1.0,"picture_url":null,"picture_path":null,"library_artist_id":)" +
                  std::to_string(own[0]) + R"(,"source":"custom"},)" +
                  R"({"name":"Second","match_score":0.6666666,"picture_url":null,"picture_path":null,"library_artist_id":)" +
                  std::to_string(own[1]) + R"(,"source":"custom"},)" +
                  R"({"name":"Third","match_score":0.3333333,"picture_url":null,"picture_path":null,"library_artist_id":)" +
                  std::to_string(own[2]) + R"(,"source":"custom"}])");
    EXPECT_TRUE(Succeeds(by_id(9999), "[]"));
    EXPECT_EQ(deezer->request_count(), 0U);
}

TEST_F(SimilarArtistsTest, ASourceArtistValueOfAnotherTypeFailsTheCommandWithoutARequest) {
    setting("app.lastfm_api_key", "KEY1");
    const auto odd = artist("Odd", 77);
    // SQLite keeps text that is not a number as text even in an integer column, so the update
    // succeeds and the mismatch only shows when the command reads the value.
    run("UPDATE artist SET deezer_id = 'seventy-seven' WHERE id = ?", odd);
    const auto answer = by_id(odd);
    EXPECT_FALSE(answer.ok) << answer.json;
    EXPECT_NE(answer.json.find("database error"), std::string::npos) << answer.json;
    // A Last.fm key is set, so a request would be possible; the failed read ends the command
    // before that.
    EXPECT_EQ(deezer->request_count(), 0U);
}

TEST_F(SimilarArtistsTest, AFoundPictureIsDownloadedAndRecordedForThirtyDays) {
    const auto file = picture("near.png", "green");
    const std::string hash = b3sum_of(file);
    // The row expires far in the future, so the list itself is not fetched. "Near 0" lacks a
    // picture and needs a search; "Near 1" brings its own address.
    exec(R"(INSERT INTO lastfm_similar VALUES ('pictured', '[{"name":"Near 0","match_score":1,"picture_url":null,"source":"deezer"},)"
         R"({"name":"Near 1","match_score":0.5,"picture_url":"https://cdn.example.com/own.jpg","source":"deezer"}]',)"
         R"( 'deezer', 1, 9000000000000))");
    deezer->plan(R"({"/search/artist": [{"json": {"data": [{"id": 100, "name": "Near 0", "picture_xl": ")" +
                 picture_url("near.png") + R"("}]}}]})");
    const auto answer = by_name("Pictured");
    ASSERT_TRUE(answer.ok) << answer.json;
    const std::string folder = state->paths().metadata_artwork_dir().string();
    // The downloaded file is named by the hash of its content and ends in .jpg, although near.png
    // was served. "Near 1" keeps its address and gets no local path.
    EXPECT_EQ(answer.json, R"([{"name":"Near 0","match_score":1.0,"picture_url":")" + picture_url("near.png") +
                               R"(","picture_path":")" + folder + "/" + hash + R"(.jpg","library_artist_id":null,"source":"deezer"},)"
                               R"({"name":"Near 1","match_score":0.5,"picture_url":"https://cdn.example.com/own.jpg",)"
                               R"("picture_path":null,"library_artist_id":null,"source":"deezer"}])");
    // A single row comes back, so only the artist that was searched for is recorded.
    EXPECT_EQ(app_db_value("SELECT deezer_id, name, picture_hash, expires_at - fetched_at FROM metadata_artist"),
              "100|Near 0|" + hash + "|2592000000\n");
}

TEST_F(SimilarArtistsTest, AtMostTwelvePictureSearchesRunAtOnce) {
    setting("app.lastfm_api_key", "K");
    // The 300 ms delay holds each search open long enough for others to start; with instant
    // answers they could finish one by one and never overlap.
    deezer->plan(R"({"/2.0/": [{"body": )" + wire::to_json(lastfm_list(40)) + R"(}],
                     "/search/artist": [{"delay_ms": 300, "json": {"data": []}}]})");
    const auto answer = by_name("Wide");
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(entries_of(answer.json).size(), 12U);
    std::size_t searches = 0;
    std::int64_t most = 0;
    // The Last.fm request is skipped by its path. "most" ends as the highest in_flight value noted
    // on any picture search.
    for (const auto& request : deezer->requests()) {
        if (!as<std::string>(request["target"]).starts_with("/search/artist")) continue;
        ++searches;
        most = std::max(most, as<std::int64_t>(request["in_flight"]));
    }
    EXPECT_EQ(searches, 12U);
    EXPECT_LE(most, 12);
    EXPECT_GT(most, 1);  // they do overlap
}

}  // namespace
}  // namespace larkspin::test
