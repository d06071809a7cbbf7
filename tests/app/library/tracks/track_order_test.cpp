// The unified listings' ORDER BY clause: its text for the documented cases,
// and the order it gives on real rows under the profile database's collations.
#include "app/library/tracks/track_order.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/repository/profile_fixture.hpp"

namespace larkspin::library::browse {
namespace {

using Opt = std::optional<std::string>;

const std::string kDefaultClause =
    "ORDER BY sort_artist COLLATE NAME,\n                  sort_album COLLATE NAME,\n"
    "                  disc_number,\n                  track_number,\n                  title COLLATE FOLD,\n"
    "                  source,\n                  id";

TEST(TrackOrderClause, Texts) {
    struct Case {
        Opt key;
        Opt direction;
        std::string clause;
    };
    const std::vector<Case> cases{
        {"year", std::nullopt, "ORDER BY year IS NULL, year DESC, title COLLATE FOLD, source, id"},
        {"album", "asc",
         "ORDER BY sort_album COLLATE NAME IS NULL, sort_album COLLATE NAME ASC, sort_artist COLLATE NAME, "
         "disc_number, track_number, source, id"},
        {"title", "DESC", "ORDER BY title COLLATE FOLD DESC, source, id"},
        {"added_at", std::nullopt, "ORDER BY added_at DESC, title COLLATE FOLD, source, id"},
        {"duration_ms", "aSc", "ORDER BY duration_ms ASC, title COLLATE FOLD, source, id"},
        {"channels", std::nullopt, "ORDER BY channels IS NULL, channels ASC, title COLLATE FOLD, source, id"},
        {"musical_key", "desc",
         "ORDER BY musical_key COLLATE NOCASE IS NULL, musical_key COLLATE NOCASE DESC, title COLLATE FOLD, source, id"},
        // Not a direction: the key's default.
        {"rating", "descending", "ORDER BY rating IS NULL, rating DESC, title COLLATE FOLD, source, id"},
        {"rating", "", "ORDER BY rating IS NULL, rating DESC, title COLLATE FOLD, source, id"},
        {"track_number", "up", "ORDER BY track_number IS NULL, track_number ASC, title COLLATE FOLD, source, id"},
        // A non-ASCII capital is not folded.
        {"codec", "\xC3\x84SC", "ORDER BY codec COLLATE NOCASE IS NULL, codec COLLATE NOCASE ASC, title COLLATE FOLD, source, id"},
        {std::nullopt, "desc", kDefaultClause},
        {"Title", "desc", kDefaultClause},
        {"name", std::nullopt, kDefaultClause},
        {"id", "asc", kDefaultClause},
    };
    for (const auto& c : cases)
        EXPECT_EQ(track_order_clause(c.key, c.direction), c.clause) << c.key.value_or("<none>") << " "
                                                                       << c.direction.value_or("<none>");
    EXPECT_EQ(kDefaultClause.size(), 225U);
}

// Rows of the unified relation's shape, sorted by the clause on a real profile
// connection (which registers FOLD and NAME).
class TrackOrderRows : public ::testing::Test {
protected:
    std::vector<std::string> order(const Opt& key, const Opt& direction) {
        const std::string sql =
            "WITH r(source, id, title, sort_artist, sort_album, disc_number, track_number, year, rating, codec,"
            " bitrate, channels, bit_depth, file_size, file_path, duration_ms, added_at, sample_rate, musical_key)"
            " AS (VALUES"
            " ('remote', '9',  'Same',  'beta',  'x', 1, 2,  1999, NULL, 'mp3',  320, 2, NULL, 5, NULL, 10, 3, NULL, NULL),"
            " ('local',  '10', 'Same',  'beta',  'x', 1, 1,  NULL, 5,    'FLAC', NULL, 2, 24, 9, '/b', 10, 3, 48000, 'Am'),"
            " ('local',  '9',  'Same',  'alpha', 'y', 2, 1,  2005, 1,    NULL,   128, 1, 16, 1, '/A', 20, 1, 44100, NULL),"
            " ('remote', '10', 'Other', NULL,    NULL, NULL, NULL, 2001, NULL, 'flac', NULL, NULL, NULL, NULL, NULL, 5, 2, NULL, 'c')"
            ") SELECT source || ':' || id FROM r " +
            track_order_clause(key, direction);
        std::vector<std::string> out;
        auto done = db.pool().with_connection([&](db::SqliteConnection& c) -> tl::expected<void, DatabaseError> {
            auto stmt = c.prepare(sql);
            if (!stmt) return tl::unexpected(stmt.error());
            for (;;) {
                auto row = stmt->step();
                if (!row) return tl::unexpected(row.error());
                if (!*row) return {};
                out.push_back(*stmt->column_text(0));
            }
        });
        EXPECT_TRUE(done) << done.error().message;
        return out;
    }

    test::ProfileDb db;
};

TEST_F(TrackOrderRows, NullsLastTieBreaksAndSourceOrder) {
    using V = std::vector<std::string>;
    struct Case {
        Opt key;
        Opt direction;
        V order;
    };
    const std::vector<Case> cases{
        // Undated last in both directions.
        {"year", std::nullopt, V{"local:9", "remote:10", "remote:9", "local:10"}},
        {"year", "asc", V{"remote:9", "remote:10", "local:9", "local:10"}},
        // Lowest first, unrated last, ties by title.
        {"rating", "ASC", V{"local:9", "local:10", "remote:10", "remote:9"}},
        // No title tie-break: equal titles (under FOLD) by source, then id as text ("10" before "9").
        {"title", std::nullopt, V{"remote:10", "local:10", "local:9", "remote:9"}},
        // One album's tracks by artist, disc and track whatever the album direction.
        {"album", "desc", V{"local:9", "local:10", "remote:9", "remote:10"}},
        {"album", "asc", V{"local:10", "remote:9", "local:9", "remote:10"}},
        {"file_path", std::nullopt, V{"local:9", "local:10", "remote:10", "remote:9"}},
        // "FLAC" and "flac" tie under NOCASE and fall back to the title.
        {"codec", std::nullopt, V{"remote:10", "local:10", "remote:9", "local:9"}},
        // Default: artist (NULL first), album, disc, track, title, source, id.
        {std::nullopt, std::nullopt, V{"remote:10", "local:9", "local:10", "remote:9"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(order(c.key, c.direction), c.order) << c.key.value_or("<none>") << " " << c.direction.value_or("");
}

}  // namespace
}  // namespace larkspin::library::browse
