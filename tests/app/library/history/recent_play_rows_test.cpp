// The rows of the recently played list, read from a profile database made by
// the migrations.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/library/history/recent_play_rows.hpp"
#include "core/db/sqlite.hpp"
#include "support/migration_folder.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::library::history {
namespace {

struct RecentRowsPlay {
    std::optional<std::int64_t> track_id;  // none: the track was deleted
    std::int64_t played_at;
    std::int64_t listened_ms;
    std::int64_t completed;
};

class RecentPlayRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = db::SqliteConnection::open(tmp.path() / "data.db");
        ASSERT_TRUE(opened) << opened.error().message;
        conn = std::move(*opened);
        auto migrated = test::apply_migration_folder(*conn, test::profile_migrations_dir());
        ASSERT_TRUE(migrated) << migrated.error();
        run("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'One', 1, 1), (2, 'Two', 1, 1)");
        run("INSERT INTO library_folder (id, library_id, path) VALUES (1, 1, '/a'), (2, 2, '/b')");
        // Tracks 1 to 6 in library 1, 7 in library 2, 8 unavailable.
        for (std::int64_t id = 1; id <= 8; ++id)
            run("INSERT INTO track (id, library_id, folder_id, file_path, file_hash, file_size, file_modified, title,"
                " duration_ms, added_at, is_available) VALUES (?, ?, ?, ?, ?, 1, 1, ?, 1000, 1, ?)",
                id, std::int64_t{id == 7 ? 2 : 1}, std::int64_t{id == 7 ? 2 : 1}, "/a/" + std::to_string(id) + ".mp3",
                "h" + std::to_string(id), "t" + std::to_string(id), std::int64_t{id == 8 ? 0 : 1});
    }

    template <class... Values>
    void run(std::string_view sql, const Values&... values) {
        auto done = conn->execute(sql, values...);
        ASSERT_TRUE(done) << sql << ": " << done.error().message;
    }

    void play(const RecentRowsPlay& p) {
        run("INSERT INTO play_event (track_id, played_at, listened_ms, completed) VALUES (?, ?, ?, ?)", p.track_id,
            p.played_at, p.listened_ms, p.completed);
    }

    // (track id, played_at) of each row.
    std::vector<std::pair<std::int64_t, std::int64_t>> recent(std::optional<std::int64_t> library, std::int64_t limit) {
        auto rows = read_recent_play_rows(*conn, library, limit);
        EXPECT_TRUE(rows) << (rows ? "" : rows.error().message);
        std::vector<std::pair<std::int64_t, std::int64_t>> out;
        if (rows)
            for (const auto& r : *rows) out.emplace_back(r.track_id, r.played_at);
        return out;
    }

    test::TempDir tmp;
    std::unique_ptr<db::SqliteConnection> conn;
};

TEST_F(RecentPlayRowsTest, CountedPlaysOfAvailableTracksEachTrackOnceAtItsLatest) {
    for (const RecentRowsPlay& p : std::vector<RecentRowsPlay>{
             {1, 100, 200'000, 1},
             {1, 500, 200'000, 1},
             {1, 900, 1'000, 0},      // too short to count: track 1 stays at 500
             {2, 800, 14'999, 0},     // not counted
             {3, 700, 15'000, 0},     // counted at exactly 15 s
             {4, 600, 0, 1},          // completed counts whatever was listened
             {7, 650, 200'000, 1},    // library 2
             {8, 950, 200'000, 1},    // unavailable
             {std::nullopt, 990, 200'000, 1},  // deleted track
         })
        play(p);
    using Rows = std::vector<std::pair<std::int64_t, std::int64_t>>;
    EXPECT_EQ(recent(std::nullopt, 50), (Rows{{3, 700}, {7, 650}, {4, 600}, {1, 500}}));
    EXPECT_EQ(recent(std::nullopt, -1), (Rows{{3, 700}, {7, 650}, {4, 600}, {1, 500}}));
    EXPECT_EQ(recent(std::nullopt, 2), (Rows{{3, 700}, {7, 650}}));
    EXPECT_EQ(recent(std::nullopt, 0), Rows{});
    EXPECT_EQ(recent(1, 50), (Rows{{3, 700}, {4, 600}, {1, 500}}));
    EXPECT_EQ(recent(2, 50), (Rows{{7, 650}}));
}

// Plays recorded in another order than the track ids: tracks whose latest plays
// are on one instant still come lowest id first, and a cut inside them keeps the
// lowest ids.
TEST_F(RecentPlayRowsTest, TracksOnTheSameInstantComeLowestIdFirst) {
    for (const RecentRowsPlay& p : std::vector<RecentRowsPlay>{
             {6, 300, 200'000, 1},
             {5, 500, 200'000, 1},
             {2, 500, 200'000, 1},
             {4, 500, 200'000, 1},
             {3, 400, 200'000, 1},
             {6, 500, 200'000, 1},
             {1, 200, 200'000, 1},
         })
        play(p);
    using Rows = std::vector<std::pair<std::int64_t, std::int64_t>>;
    EXPECT_EQ(recent(std::nullopt, -1), (Rows{{2, 500}, {4, 500}, {5, 500}, {6, 500}, {3, 400}, {1, 200}}));
    EXPECT_EQ(recent(std::nullopt, 1), (Rows{{2, 500}}));
    EXPECT_EQ(recent(std::nullopt, 3), (Rows{{2, 500}, {4, 500}, {5, 500}}));
    EXPECT_EQ(recent(std::nullopt, 5), (Rows{{2, 500}, {4, 500}, {5, 500}, {6, 500}, {3, 400}}));
}

// The plays are read by column name: a play time that is not an integer fails
// the list instead of reading as the start of the epoch.
TEST_F(RecentPlayRowsTest, APlayTimeThatIsNotAnIntegerFailsTheList) {
    play({1, 500, 200'000, 1});
    run("INSERT INTO play_event (track_id, played_at, listened_ms, completed) VALUES (2, 'soon', 200000, 1)");
    auto rows = read_recent_play_rows(*conn, std::nullopt, -1);
    ASSERT_FALSE(rows);
    EXPECT_EQ(rows.error().message,
              "error decoding column \"played_at\": mismatched types; expected INTEGER, found TEXT");
}

}  // namespace
}  // namespace larkspin::library::history
