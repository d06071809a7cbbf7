// The pieces auto-play builds its choice from: the candidate conditions, the
// on/off reading of its settings, the similar-artist lookup and the key order.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/queue/autoplay/candidate_filter.hpp"
#include "app/queue/autoplay/pick.hpp"
#include "app/queue/autoplay/read_flag.hpp"
#include "app/queue/autoplay/similar_artists.hpp"
#include "autoplay_fixture.hpp"

namespace larkspin {
namespace {

using test::AutoplayDb;

// The text is compared down to its spaces and line breaks, so reformatting the query fails here.
TEST(CandidateFilter, PiecesInOrderWithBoundParametersOnly) {
    EXPECT_EQ(autoplay::candidate_filter(0, false),
              " AND t.is_available = 1\n          AND t.id NOT IN (SELECT track_id FROM queue_item)");
    EXPECT_EQ(autoplay::candidate_filter(0, false).size(), 83U);
    const std::string recent =
        " AND NOT EXISTS (SELECT 1 FROM play_event pe\n                               WHERE pe.track_id = t.id AND "
        "pe.played_at >= ?)";
    EXPECT_EQ(recent.size(), 123U);
    EXPECT_EQ(autoplay::candidate_filter(0, true), autoplay::candidate_filter(0, false) + recent);
    // The order of the question marks fixes the order of binding: the cutoff time of recent plays
    // comes first, then one value for each excluded id.
    EXPECT_EQ(autoplay::candidate_filter(3, true),
              autoplay::candidate_filter(0, false) + recent + " AND t.id NOT IN (?,?,?)");
    EXPECT_EQ(autoplay::candidate_filter(1, false), autoplay::candidate_filter(0, false) + " AND t.id NOT IN (?)");
}

// The stored text must match exactly: other capitals, a leading space, an empty value or no row at
// all read as off.
TEST_F(AutoplayDb, FlagIsOnOnlyForOneOrTrue) {
    struct Case {
        std::optional<std::string> stored;
        bool on;
    };
    const Case cases[] = {{"1", true},       {"true", true},   {"TRUE", false}, {"True", false},
                          {"yes", false},    {"0", false},     {" 1", false},   {"", false},
                          {std::nullopt, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or("<no row>"));
        // Removes the previous case's value, since the case without a stored value writes nothing
        // and would otherwise read the old one.
        db.exec("DELETE FROM profile_setting WHERE key = 'playback.autoplay'");
        if (c.stored) setting("playback.autoplay", *c.stored);
        EXPECT_EQ(autoplay::read_flag(db.pool(), preferences::setting::autoplay), c.on);
    }
}

TEST_F(AutoplayDb, SimilarArtistsFollowTheCachedListMatchedByCanonicalName) {
    const auto seed = db.artist("Seed Artist");
    const auto near = db.artist("Near Band");
    const auto far = db.artist("Far Band");
    db.artist("Unrelated");
    // "FAR  band" matches despite its capitals and double space, and the later one-element array
    // names the same artist again, which must not add a second id. Far Band was created after Near
    // Band yet comes first, so the order is the list's and not that of the ids.
    similar("seed artist",
            R"([{"name":"FAR  band","match_score":0.9},{"name":"Nobody Here"},{"name":"Seed Artist"},)"
            R"({"name":"near band","picture_url":null},{"name":""},["Far Band"]])");
    auto ids = similar::similar_artist_ids(db.pool(), seed);
    ASSERT_TRUE(ids) << ids.error().message;
    EXPECT_EQ(*ids, (std::vector<std::int64_t>{far, near}));  // list order, each once, never the artist itself

    // Missing pieces give an empty list, not an error.
    const auto uncached = db.artist("No Cache");
    // The first artist exists but has no cached list; the second id belongs to no artist.
    for (const std::int64_t artist : {uncached, std::int64_t{9999}}) {
        auto none = similar::similar_artist_ids(db.pool(), artist);
        ASSERT_TRUE(none);
        EXPECT_TRUE(none->empty());
    }
    // A list that does not read as a whole gives nothing, even beside good entries.
    for (const char* payload : {"not json", "[]", R"({"name":"Near Band"})", R"([{"name":"Near Band"},{"other":1}])",
                                R"([{"name":"Near Band"},{"name":null}])", R"([["Near Band",0.5,null,"deezer"]])",
                                R"([{"name":"Near Band","name":"Far Band"}])", R"(["Near Band"])",
                                R"([{"name":"Near Band"},["Far Band",0.5]])", R"([[]])"}) {
        SCOPED_TRACE(payload);
        // Clears the previous payload so that each one is read alone.
        db.exec("DELETE FROM app.lastfm_similar WHERE name_canonical = 'no cache'");
        similar("no cache", payload);
        auto unreadable = similar::similar_artist_ids(db.pool(), uncached);
        ASSERT_TRUE(unreadable);
        EXPECT_TRUE(unreadable->empty());
    }
    // An expired row still counts; the lookup never looks at its age.
    db.exec("UPDATE app.lastfm_similar SET payload = '[{\"name\":\"Near Band\"}]', expires_at = 0"
            " WHERE name_canonical = 'no cache'");
    auto expired = similar::similar_artist_ids(db.pool(), uncached);
    ASSERT_TRUE(expired);
    EXPECT_EQ(*expired, (std::vector<std::int64_t>{near}));

    // Comes last because the lookups above need the table. A query that cannot run is an error,
    // unlike a missing or unreadable list, and this difference lets auto-play log the failure.
    db.exec("DROP TABLE app.lastfm_similar");
    EXPECT_FALSE(similar::similar_artist_ids(db.pool(), seed));
}

TEST(KeyOrder, CompatibleKeysFirstKeepingTheRandomOrderWithinEachGroup) {
    const auto am = harmonic::parse_key("Am");  // 8A
    ASSERT_TRUE(am);
    const std::vector<autoplay::CandidateRow> rows = {
        {1, "F#"}, {2, "C"}, {3, std::nullopt}, {4, "9A"}, {5, "nonsense"}, {6, "8A"}, {7, "Bbm"}, {8, "7A"}};
    // C, 9A, 8A and 7A mix with 8A, so ids 2, 4, 6 and 8 lead in their given order. A missing or
    // unreadable key joins the clashing ones, also in order.
    EXPECT_EQ(autoplay::keep_best(rows, 10, am), (std::vector<std::int64_t>{2, 4, 6, 8, 1, 3, 5, 7}));
    // The cut to three comes after the grouping; cutting first would leave 1, 2 and 3, with a
    // single match among them.
    EXPECT_EQ(autoplay::keep_best(rows, 3, am), (std::vector<std::int64_t>{2, 4, 6}));
    // Without a seed key there is nothing to compare, so the given order stands.
    EXPECT_EQ(autoplay::keep_best(rows, 3, std::nullopt), (std::vector<std::int64_t>{1, 2, 3}));
}

TEST_F(AutoplayDb, ArtistQueryLeavesOutRecentPlaysQueuedUnavailableAndExcludedTracks) {
    const auto a = db.artist("A");
    const auto b = db.artist("B");
    const auto fine = add_track(a);
    const auto recent = add_track(a);
    const auto old_play = add_track(b);
    const auto queued_one = add_track(a);
    const auto gone = add_track(b, std::nullopt, false);
    const auto excluded = add_track(b);
    // A track without an artist, which must not slip into a pick by artists.
    add_track(std::nullopt);
    queue({queued_one});
    played(recent, 5'000);
    played(old_play, 999);
    const std::int64_t artists[] = {a, b};
    const std::int64_t leave_out[] = {excluded};
    // The cutoff is 1,000: the play at 5,000 is recent and rules its track out, while the one at
    // 999 lies just before it and does not.
    auto ids = autoplay::pick_by_artists(db.pool(), artists, leave_out, 10, 1'000, std::nullopt);
    ASSERT_TRUE(ids) << ids.error().message;
    // The pick comes in random order, so it is sorted before comparing; the ids rise in the order
    // the tracks were added.
    std::sort(ids->begin(), ids->end());
    EXPECT_EQ(*ids, (std::vector<std::int64_t>{fine, old_play}));
    (void)gone;

    // No artists means no picks, not a pick without an artist condition.
    auto none = autoplay::pick_by_artists(db.pool(), {}, {}, 10, 0, std::nullopt);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

// The candidates are read by column name: a key of another type (here an
// analysis key stored as a blob, which the track's empty key gives way to)
// fails both queries instead of being read as its digits.
TEST_F(AutoplayDb, ACandidateKeyOfAnotherTypeFailsThePick) {
    const auto a = db.artist("A");
    const auto odd = add_track(a, "");
    // SQLite stores a blob as it is even in a text column, so the cast really leaves a value of
    // another type to be read.
    db.exec("INSERT INTO track_analysis (track_id, analyzed_at, musical_key) VALUES (?, 0, CAST('8A' AS BLOB))", odd);
    const std::int64_t artists[] = {a};
    auto by_artist = autoplay::pick_by_artists(db.pool(), artists, {}, 10, 1'000, std::nullopt);
    ASSERT_FALSE(by_artist);
    // The message names the column that failed, which shows that the error comes from reading the
    // key and not from some other part of the query.
    EXPECT_NE(by_artist.error().message.find("key_text"), std::string::npos) << by_artist.error().message;
    auto from_library = autoplay::pick_from_library(db.pool(), {}, 10, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_FALSE(from_library);
    EXPECT_NE(from_library.error().message.find("key_text"), std::string::npos) << from_library.error().message;
}

}  // namespace
}  // namespace larkspin
