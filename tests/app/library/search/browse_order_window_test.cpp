// The advanced search's browse-order window, found artist batch by artist batch,
// against the one statement that sorts every passing track: the same ids in the
// same order, ties included, for filters that pass many, few or no tracks.
#include "app/library/search/browse_order_window.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/library/search/advanced_search.hpp"
#include "app/library/search/search_values.hpp"
#include "core/db/single_value.hpp"
#include "core/db/transaction.hpp"
#include "core/repository/profile_fixture.hpp"

namespace larkspin::library::track_search {
namespace {

using Ids = std::vector<std::int64_t>;

class BrowseOrderWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto one = db.library("One");
        const auto two = db.library("Two");
        // More artists than one batch holds; pairs that differ by a leading article
        // only, which NAME passes over.
        std::vector<std::int64_t> artists;
        for (int i = 0; i < 45; ++i) {
            const std::string word = "Name" + std::to_string(i / 2);
            artists.push_back(db.artist(i % 2 == 0 ? word : "The " + word));
        }
        // Two albums of the same title by different album artists: tracks of the
        // same primary artist on both tie on every key the user sees. The second
        // album is created first, so album order and track order disagree.
        const auto later = db.album("Greatest", artists[3]);
        const auto earlier = db.album("Greatest", artists[4]);
        const auto other = db.album("Other", artists[5]);
        const auto add = [&](const test::TrackSpec& spec) { db.track(spec); };
        for (const auto album : {earlier, later})
            for (int n = 1; n <= 3; ++n)
                add({.library_id = one, .title = "Song", .album_id = album, .primary_artist = artists[3],
                     .disc_number = 1, .track_number = n, .year = 1990 + n});
        // Equal tracks of one album, told apart by library and duration only.
        for (const std::int64_t duration : {300'000, 200'000, 100'000})
            add({.library_id = duration == 200'000 ? two : one, .title = "Same", .album_id = other,
                 .primary_artist = artists[5], .disc_number = 1, .track_number = 1, .year = 2000,
                 .duration_ms = duration});
        // Tracks without an artist, without an album, and unavailable ones.
        for (int i = 0; i < 4; ++i)
            add({.library_id = one, .title = i % 2 == 0 ? "loose mo" : "loose", .year = 1985 + i});
        for (std::size_t a = 0; a < artists.size(); ++a)
            for (std::size_t n = 0; n < 1 + a % 5; ++n)
                add({.library_id = n % 3 == 0 ? two : one,
                     .title = (n % 2 == 0 ? "mo " : "x ") + std::to_string(n),
                     .album_id = a % 4 == 0 ? std::nullopt : std::optional<std::int64_t>(a % 3 == 0 ? later : other),
                     .primary_artist = artists[a], .track_number = static_cast<std::int64_t>(n % 2),
                     .year = a % 7 == 0 ? std::nullopt : std::optional<std::int64_t>(1980 + static_cast<int>(a)),
                     .available = n != 3});
    }

    // Every passing track in the order of the one sorting statement.
    Ids sorted_by_one_statement(const SearchFilters& filters) {
        const auto statement = advanced_search_statement(filters);
        auto conn = db.pool().acquire();
        EXPECT_TRUE(conn);
        auto stmt = (*conn)->prepare(statement.sql);
        EXPECT_TRUE(stmt) << stmt.error().message;
        EXPECT_TRUE(bind_search_values(*stmt, statement.values));
        Ids ids;
        EXPECT_TRUE(db::append_int64_column(*stmt, ids));
        return ids;
    }

    Ids by_batches(const SearchFilters& filters, std::size_t limit) {
        auto tx = db::Transaction::begin(db.pool());
        EXPECT_TRUE(tx);
        auto ids = browse_order_ids(**tx, advanced_search_conditions(filters), limit);
        EXPECT_TRUE(ids) << ids.error().message;
        return ids ? *ids : Ids{};
    }

    test::ProfileDb db;
};

TEST_F(BrowseOrderWindowTest, BatchesAnswerWhatTheSortingStatementAnswers) {
    struct Case {
        std::string name;
        SearchFilters filters;
    };
    const std::vector<Case> cases{
        {"no filter", {}},
        {"short word", {.query = "mo"}},
        {"two short words", {.query = "mo 0"}},
        {"no match", {.query = "zz"}},
        {"year", {.year_min = 1992}},
        {"few years", {.year_min = 2019, .year_max = 2022}},
        {"late artists only", {.year_min = 2015}},
        {"duration", {.duration_max_ms = 250'000}},
    };
    for (const auto& c : cases) {
        const Ids all = sorted_by_one_statement(c.filters);
        for (const std::size_t limit : {std::size_t{1}, std::size_t{5}, std::size_t{37}, std::size_t{200}}) {
            const Ids expected(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(limit, all.size())));
            EXPECT_EQ(by_batches(c.filters, limit), expected) << c.name << ", limit " << limit;
        }
    }
}

TEST_F(BrowseOrderWindowTest, TracksWithoutArtistComeFirstAndTiesKeepTheirOrder) {
    const Ids ids = by_batches({}, 200);
    const Ids all = sorted_by_one_statement({});
    ASSERT_EQ(ids, all);
    ASSERT_GE(ids.size(), 4U);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_FALSE(db.integer("SELECT primary_artist FROM track WHERE id = ?", ids[i])) << i;
}

}  // namespace
}  // namespace larkspin::library::track_search
