// The inventory on a crafted library: the fixed issue conditions, the computed
// categories (duplicates and albums missing tracks), phantom artists and the
// summary's fifteen counts in order.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/library/browse/album_completeness.hpp"
#include "app/library/inventory/duration_clusters.hpp"
#include "app/library/inventory/inventory.hpp"
#include "app/library/inventory/issue_filter.hpp"
#include "core/canonical/names.hpp"
#include "support/active_profile.hpp"

namespace larkspin::library::inventory {
namespace {

using OptInt = std::optional<std::int64_t>;
using Ids = std::vector<std::int64_t>;

// Checks the library inventory at two levels: first its building blocks alone, namely the SQL
// conditions, the duration clusters and the disc layout, then the complete queries on a seeded
// profile. The seeded tracks are shared by the summary, track list and phantom artist tests, and
// one track usually falls into several categories. Changing a seeded row therefore shifts several
// expected counts at once. Tests that need another situation alter the rows after set-up.
TEST(InventoryIssueFilter, EveryConditionCategoryHasItsTextAndOthersNone) {
    for (const auto key : kIssueCategories) {
        const bool computed = key == "album_missing_tracks" || key == "probable_duplicate" || key == "phantom_artist";
        const auto sql = issue_filter_sql(key);
        EXPECT_EQ(sql.has_value(), !computed) << key;
        // A search limited to position 0 is a starts-with test: each condition must open with AND,
        // ready to be appended to an existing WHERE clause, and must keep to local tracks.
        if (sql) { EXPECT_EQ(sql->rfind("AND source = 'local' AND ", 0), 0u) << key; }
    }
    // Keys match exactly, including case, and a computed category gives the same empty answer as
    // an unknown one.
    for (const char* key : {"Missing_year", "missing_years", "", "phantom_artist"})
        EXPECT_FALSE(issue_filter_sql(key)) << key;
    EXPECT_EQ(issue_filter_sql("missing_year"), "AND source = 'local' AND (year IS NULL OR year = 0)");
}

TEST(InventoryDurationClusters, NeighboursChainWithinTheTolerance) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
        std::vector<Ids> clusters;
    };
    // The tolerance applies between neighbours in duration order, not across the cluster. 10000,
    // 11900 and 13800 are each 1900 apart and form one cluster although its ends differ by 3800.
    // In the last case 201500 and 204000 are 2500 apart, so track 3 is left alone, and a cluster
    // of one is not reported.
    const std::vector<Case> cases = {
        {"one pair", {{1, 1000}}, {}},
        {"chain wider than the tolerance", {{3, 13800}, {1, 10000}, {2, 11900}}, {{1, 2, 3}}},
        {"exactly the tolerance apart", {{1, 1000}, {2, 3000}}, {{1, 2}}},
        {"one millisecond more", {{1, 1000}, {2, 3001}}, {}},
        {"equal durations by id", {{9, 500}, {4, 500}, {7, 9000}, {8, 9100}}, {{4, 9}, {7, 8}}},
        {"copies and a stray", {{1, 200000}, {2, 201500}, {3, 204000}}, {{1, 2}}},
    };
    for (const auto& c : cases) EXPECT_EQ(duration_clusters(c.pairs, 2000), c.clusters) << c.name;
}

// A gap in the numbers is not enough while the disc's flag is false. One flagged disc among
// several, or one entry in the list of missing discs, is.
TEST(InventoryCompleteness, MissesTracksOnlyForMissingDiscsOrGapsAtTheEnds) {
    EXPECT_FALSE((DiscLayout{{DiscTracks{1, {3}, false}}, {}}).misses_tracks());
    EXPECT_TRUE((DiscLayout{{DiscTracks{1, {3}, false}, DiscTracks{2, {9}, true}}, {}}).misses_tracks());
    EXPECT_TRUE((DiscLayout{{}, {2}}).misses_tracks());
    EXPECT_FALSE(DiscLayout{}.misses_tracks());
}

// An empty optional is stored as NULL. The credits are artist ids, and their index in the list
// becomes the credit position.
struct InventoryTrack {
    std::int64_t id;
    const char* title;
    std::int64_t duration_ms;
    OptInt album;
    OptInt disc;
    OptInt number;
    OptInt total;
    OptInt year;
    std::vector<std::int64_t> credits;
    const char* path;
    bool title_from_filename = false;
    bool available = true;
};

class InventoryTest : public test::ActiveProfileTest {
protected:
    void SetUp() override {
        test::ActiveProfileTest::SetUp();
        // A fatal assertion in the base set-up returns only from that function, so without this
        // check the inserts would run on a profile that may not be open.
        if (HasFatalFailure()) return;
        put("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'L', 1, 1)");
        // Artists 3 to 7 are candidates for a phantom, a single name that is really a list. Only
        // "A, B" and the name with the full-width comma are expected to count; a repeated name, a
        // lone name with a trailing comma and a semicolon list are not.
        const std::vector<std::pair<std::int64_t, std::string>> artists = {
            {1, "A"}, {2, "B"}, {3, "A, B"}, {4, "C\xEF\xBC\x8C D"}, {5, "X, x"}, {6, "Solo,"}, {7, "E; F"}};
        for (const auto& [id, name] : artists)
            put("INSERT INTO artist (id, name, canonical_name) VALUES (?, ?, ?)", id, name,
                canonical::canonicalize(name));
        put("INSERT INTO artwork (id, hash, format, source, created_at) VALUES (1, 'abc', 'png', 'folder', 1)");
        put("INSERT INTO album (id, title, canonical_title, artwork_id) VALUES (1, 'Alb', 'alb', 1)");
        put("INSERT INTO album (id, title, canonical_title, is_compilation) VALUES (2, 'Comp', 'comp', 1)");
        // Track 4 shares title and duration with track 1 but has another artist, so it is no
        // duplicate. Tracks 5 to 7 carry the numbers 1, 1 and 3, which gives both a repeated
        // number and an inner gap. Track 9 is unavailable and must not count anywhere: it would
        // otherwise supply the third track of disc 1 and a further credit for artist 3.
        const std::vector<InventoryTrack> tracks = {
            {1, "Song", 200000, 1, 1, 1, 3, 2001, {1}, "/m/1.mp3"},
            {2, "song", 201500, 1, 1, 2, 3, 2001, {1}, "/m/2.mp3"},
            {3, "Song", 204000, 1, 3, 1, {}, 2003, {1}, "/m/3.mp3"},  // disc 2 is missing
            {4, "Song", 200000, {}, {}, {}, {}, {}, {2}, "/m/4.mp3"},
            {5, "  ", 1000, 2, {}, 1, {}, {}, {3}, "/m/5.mp3"},
            {6, "from name", 2000, 2, {}, 1, {}, {}, {3}, "/m/from name.mp3", true},
            {7, "dsd", 3000, 2, {}, 3, {}, {}, {}, "/m/7.DFF"},
            {8, "fake", 4000, {}, {}, {}, {}, {}, {4, 5, 6, 7}, "/m/8.flac"},
            {9, "gone", 200000, 1, 1, 3, 3, 2001, {3}, "/m/9.mp3", false, false},
        };
        for (const auto& t : tracks) {
            put("INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, album_id, "
                "disc_number, track_number, track_total, year, duration_ms, sample_rate, codec, added_at, "
                "title_from_filename, is_available) VALUES (?, 1, ?, 'h', 1, 1, ?, ?, ?, ?, ?, ?, ?, 44100, ?, 1, ?, ?)",
                t.id, std::string(t.path), std::string(t.title), t.album, t.disc, t.number, t.total, t.year,
                t.duration_ms, std::string(t.id == 8 ? "FLAC" : "MP3"), std::int64_t{t.title_from_filename},
                std::int64_t{t.available});
            for (std::size_t i = 0; i < t.credits.size(); ++i)
                put("INSERT INTO track_artist (track_id, artist_id, position) VALUES (?, ?, ?)", t.id, t.credits[i],
                    static_cast<std::int64_t>(i));
        }
        // Silent and never swept for bandwidth: the condition asks neither.
        put("INSERT INTO track_analysis (track_id, peak, cutoff_hz, analyzed_at) VALUES (8, 0.0, 15000, 1)");
    }

    // Returns the ids sorted, so these tests fix which tracks are listed but not their order. The
    // message after the expectation is evaluated only when it fails, so the error is not read from
    // a good page.
    Ids listed(const std::string& category) {
        auto page = inventory_tracks(*state, category, std::nullopt, std::nullopt);
        EXPECT_TRUE(page) << category << ": " << page.error().to_string();
        Ids ids;
        if (page)
            for (const auto& item : page->items) ids.push_back(std::stoll(item.id));
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

TEST_F(InventoryTest, SummaryCountsEveryCategoryInOrder) {
    auto summary = inventory_summary(*state);
    ASSERT_TRUE(summary) << summary.error().to_string();
    std::vector<std::pair<std::string, std::int64_t>> got;
    for (const auto& entry : *summary) got.emplace_back(entry.key, entry.count);
    // Both the order and the numbers are compared. Missing title counts the blank title of track 5
    // and the title track 6 took from its file name. The year conflict covers tracks 1 to 3, where
    // 2001 meets 2003 on one album. Missing year, like missing cover, counts tracks 4 to 8.
    const std::vector<std::pair<std::string, std::int64_t>> expected = {
        {"missing_title", 2},          {"missing_artist", 1},         {"missing_album", 2},
        {"missing_year", 5},           {"missing_track_number", 2},   {"missing_cover", 5},
        {"untaggable", 1},             {"probable_fake_lossless", 1}, {"album_year_conflict", 3},
        {"compilation_no_album_artist", 3}, {"duplicate_track_number", 2}, {"track_number_gap", 3},
        {"album_missing_tracks", 3},   {"probable_duplicate", 2},     {"phantom_artist", 2}};
    EXPECT_EQ(got, expected);
}

TEST_F(InventoryTest, EmptyLibraryCountsZeroEverywhere) {
    put("DELETE FROM track");
    auto summary = inventory_summary(*state);
    ASSERT_TRUE(summary);
    // A category without hits still has its entry, so an empty library gives fifteen zeros and not
    // an empty list.
    ASSERT_EQ(summary->size(), 15u);
    for (const auto& entry : *summary) EXPECT_EQ(entry.count, 0) << entry.key;
}

TEST_F(InventoryTest, TracksOfEachKindOfCategory) {
    EXPECT_EQ(listed("probable_duplicate"), (Ids{1, 2}));
    EXPECT_EQ(listed("album_missing_tracks"), (Ids{1, 2, 3}));
    EXPECT_EQ(listed("missing_title"), (Ids{5, 6}));
    EXPECT_EQ(listed("track_number_gap"), (Ids{5, 6, 7}));
    EXPECT_EQ(listed("probable_fake_lossless"), (Ids{8}));
    // Track 2 was the link to track 1. With it gone, tracks 1 and 3 remain at 200000 and 204000,
    // too far apart to pair up.
    put("UPDATE track SET duration_ms = 250000 WHERE id = 2");
    EXPECT_EQ(listed("probable_duplicate"), Ids{});
    // The phantom category appears in the summary but names artists, not tracks, so asking for its
    // tracks fails just like an invented key.
    for (const char* bad : {"phantom_artist", "invented"}) {
        auto page = inventory_tracks(*state, bad, std::nullopt, std::nullopt);
        ASSERT_FALSE(page) << bad;
        EXPECT_EQ(page.error().to_string(), std::string("unknown inventory category: ") + bad);
    }
}

TEST_F(InventoryTest, PhantomArtistsSplitListNamesOnly) {
    auto phantoms = inventory_phantom_artists(*state, std::nullopt);
    ASSERT_TRUE(phantoms) << phantoms.error().to_string();
    ASSERT_EQ(phantoms->size(), 2u);
    const PhantomArtist& ab = (*phantoms)[0];
    EXPECT_EQ(ab.name, "A, B");
    EXPECT_EQ(ab.track_count, 2);  // the unavailable credit does not count
    EXPECT_EQ(ab.fragments, (std::vector<PhantomFragment>{{"A", 1}, {"B", 2}}));
    const PhantomArtist& cd = (*phantoms)[1];
    EXPECT_EQ(cd.id, 4);
    EXPECT_EQ(cd.fragments, (std::vector<PhantomFragment>{{"C", std::nullopt}, {"D", std::nullopt}}));

    // Dismissals are stored as a JSON array of canonical names, so the entry is built with the
    // same function that filled the artist rows.
    put("INSERT INTO profile_setting (key, value, value_type, updated_at) VALUES "
        "('inventory.dismissed_phantoms', ?, 'json', 1)",
        "[\"" + canonical::canonicalize("A, B") + "\"]");
    phantoms = inventory_phantom_artists(*state, profile_id);
    ASSERT_TRUE(phantoms);
    ASSERT_EQ(phantoms->size(), 1u);
    EXPECT_EQ(phantoms->front().id, 4);
    // A setting that cannot be parsed counts as no dismissals: the list still succeeds and "A, B"
    // is back.
    put("UPDATE profile_setting SET value = '{not json' WHERE key = 'inventory.dismissed_phantoms'");
    phantoms = inventory_phantom_artists(*state, std::nullopt);
    ASSERT_TRUE(phantoms);
    EXPECT_EQ(phantoms->size(), 2u);

    // The optional id is the profile the caller believes is active. Omitting it skips the
    // comparison, while a different id fails the call. Only the start of the message is compared,
    // up to where the real active id follows.
    auto stale = inventory_phantom_artists(*state, profile_id + 100);
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error().to_string().rfind(
                  "active profile changed (expected id=" + std::to_string(profile_id + 100) + ", active id=", 0),
              0u)
        << stale.error().to_string();
}

TEST_F(InventoryTest, PhantomsOrderByMatchedFragmentsThenTracksThenName) {
    put("INSERT INTO artist (id, name, canonical_name) VALUES (10, 'b, a', 'b, a'), (11, 'Z, Y', 'z, y')");
    // Gives "b, a" one track and "Z, Y" two. "b, a" still comes first because both its parts are
    // known artists, and "Z, Y" precedes the full-width name, which has one track, although Z
    // sorts after C.
    put("INSERT INTO track_artist (track_id, artist_id, position) VALUES (7, 10, 1), (7, 11, 2), (4, 11, 1)");
    auto phantoms = inventory_phantom_artists(*state, std::nullopt);
    ASSERT_TRUE(phantoms);
    std::vector<std::string> names;
    for (const auto& p : *phantoms) names.push_back(p.name);
    // Two matched fragments each: more tracks first, then the lower-cased name.
    EXPECT_EQ(names, (std::vector<std::string>{"A, B", "b, a", "Z, Y", "C\xEF\xBC\x8C D"}));
}

}  // namespace
}  // namespace larkspin::library::inventory
