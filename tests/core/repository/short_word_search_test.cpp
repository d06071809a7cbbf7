// The track search by short words reads its candidates from two title indexes;
// it must answer exactly what the one statement that tests and sorts every track
// answers: the same tracks in the same order, ties included, at every limit.
// The titles mix cases that NOCASE takes as equal and FOLD orders (Apple,
// apple), accents and other scripts, a tab, and long runs of equal titles.
#include "core/repository/short_word_search.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/db/transaction.hpp"
#include "core/repository/like_pattern.hpp"
#include "core/repository/tracks.hpp"
#include "profile_fixture.hpp"

namespace larkspin {
namespace {

using Ids = std::vector<std::int64_t>;

class ShortWordSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto lib = db.library("One");
        const std::vector<std::string> titles = {
            "apple mo", "Apple mo", "APPLE MO", "apple  mo", "Mo", "mo", "mó", "Été mo", "ete mo", "Ete mo",
            "晴天 mo",  "mo\tx",    "Zebra mo", "zebra",    "",   "_mo", "[mo]", "Ångström mo", "angstrom mo", "x",
        };
        std::vector<std::int64_t> albums;
        for (int i = 0; i < 7; ++i) albums.push_back(db.album(i % 2 == 0 ? "Mood" : "Other", std::nullopt));
        const auto singer = db.artist("Momo");
        // Each title several times, on albums whose order disagrees with the order
        // the tracks are added in, with and without the artist whose name matches.
        for (int round = 0; round < 6; ++round)
            for (std::size_t i = 0; i < titles.size(); ++i)
                db.track({.library_id = lib, .title = titles[(i * 7 + round) % titles.size()],
                          .album_id = round == 5 ? std::nullopt
                                                 : std::optional<std::int64_t>(albums[(13 - i - round) % 7]),
                          .primary_artist = i % 5 == 0 ? std::optional<std::int64_t>(singer) : std::nullopt,
                          .duration_ms = 100'000 + static_cast<std::int64_t>((i * 3 + round) % 4) * 1000,
                          .available = (i + round) % 11 != 0});
    }

    // The one statement: every track tested, the matches sorted by title.
    Ids sorted_by_one_statement(const std::vector<std::string>& terms) {
        std::string sql = std::string(track_sql::kProjection) + " FROM track t" +
                          std::string(track_sql::kJoinsAfterTrack) + " WHERE t.is_available = 1";
        for (std::size_t i = 0; i < terms.size(); ++i) sql += "  AND " + std::string(kTrackTermLikeGroup);
        sql += " ORDER BY t.title COLLATE FOLD";
        auto conn = db.pool().acquire();
        EXPECT_TRUE(conn);
        auto stmt = (*conn)->prepare(sql);
        EXPECT_TRUE(stmt) << stmt.error().message;
        int index = 0;
        for (const auto& term : terms)
            for (int i = 0; i < kTrackTermLikeValues; ++i) EXPECT_TRUE(stmt->bind(++index, sql_like_pattern(term)));
        Ids ids;
        for (;;) {
            auto row = stmt->step();
            EXPECT_TRUE(row);
            if (!row || !*row) break;
            ids.push_back(stmt->column_int64(0));
        }
        return ids;
    }

    Ids from_indexes(const std::vector<std::string>& terms, std::int64_t limit) {
        auto tx = db::Transaction::begin(db.pool());
        EXPECT_TRUE(tx);
        auto ids = short_word_search_ids(**tx, terms, limit);
        EXPECT_TRUE(ids) << ids.error().message;
        return ids ? *ids : Ids{};
    }

    test::ProfileDb db;
};

TEST_F(ShortWordSearchTest, AnswersWhatTheSortingStatementAnswersAtEveryLimit) {
    const std::vector<std::vector<std::string>> queries = {
        {"mo"}, {"m"}, {"e"}, {"a", "mo"}, {"é"}, {"_"}, {"x"}, {"zz"}, {"晴"}, {"Mo", "pp"},
    };
    for (const auto& terms : queries) {
        const Ids all = sorted_by_one_statement(terms);
        for (const std::int64_t limit : {1, 2, 3, 5, 8, 13, 21, 50, 1000}) {
            const Ids expected(all.begin(), all.begin() + std::min<std::ptrdiff_t>(limit, std::ssize(all)));
            EXPECT_EQ(from_indexes(terms, limit), expected) << terms[0] << ", limit " << limit;
        }
    }
}

TEST_F(ShortWordSearchTest, TheRepositorySearchAnswersTheseTracksInFull) {
    const Ids all = sorted_by_one_statement({"mo"});
    auto found = TrackRepository(db.pool()).search(SearchTerms{{"mo"}, true}, 50);
    ASSERT_TRUE(found) << found.error().to_string();
    Ids ids;
    for (const auto& track : *found) ids.push_back(track.id);
    EXPECT_EQ(ids, Ids(all.begin(), all.begin() + std::min<std::ptrdiff_t>(50, std::ssize(all))));
}

// The plain matches are read by column name: a title stored as another type fails
// the search with the database error naming the column, instead of its bytes
// standing for the title where the walk stopped.
TEST_F(ShortWordSearchTest, ATitleOfAnotherTypeFailsTheSearch) {
    db.exec("UPDATE track SET title = CAST(title AS BLOB) WHERE title = 'Zebra mo'");
    auto tx = db::Transaction::begin(db.pool());
    ASSERT_TRUE(tx);
    auto ids = short_word_search_ids(**tx, {"mo"}, 1000);
    ASSERT_FALSE(ids);
    EXPECT_NE(ids.error().message.find("title"), std::string::npos) << ids.error().message;
}

}  // namespace
}  // namespace larkspin
