// A queue of 100,002 entries through the running program: shuffled,
// unshuffled and added to. Each of these moves every entry's position in one
// statement inside its transaction, a statement too large for the memory its
// journal may take, and each failed with "database or disk is full" on a disk
// with room before the journal could go on in a file.
#include <gtest/gtest.h>

#include <string>

#include "support/player_program.hpp"
#include "support/program.hpp"
#include "support/tone_album.hpp"

namespace larkspin {
namespace {

using test::call;

constexpr int kEntries = 100'002;

class LargeQueueProcess : public test::PlayerProgram {
protected:
    void SetUp() override {
        start_with(test::tone_album(), 3);
        // Entry n (id n + 1) at position n, the three tracks in turn; the cursor
        // on the first entry.
        sql("WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < " +
            std::to_string(kEntries - 1) +
            ") INSERT INTO queue_item (id, track_id, position, source_type, added_at) SELECT x + 1, CASE x % 3 "
            "WHEN 0 THEN " + std::to_string(tracks[0]) + " WHEN 1 THEN " + std::to_string(tracks[1]) + " ELSE " +
            std::to_string(tracks[2]) + " END, x, 'library', 1 FROM n;");
        ASSERT_EQ(sql("SELECT COUNT(*) FROM queue_item;"), std::to_string(kEntries));
    }

    std::string sql(const std::string& statement) { return test::sqlite_answer(db, statement); }
    // How many entries stand where they were put.
    std::string in_place() { return sql("SELECT COUNT(*) FROM queue_item WHERE position = id - 1;"); }
    std::string distinct_positions() { return sql("SELECT COUNT(DISTINCT position) FROM queue_item;"); }
    void expect_answer(const std::string& command, const std::string& args, const std::string& answer) {
        const auto done = call(dir.path(), command, args);
        EXPECT_EQ(done.status, 0) << command << ": " << done.out << done.err;
        EXPECT_EQ(done.out, answer) << command << ": " << done.err;
    }
};

TEST_F(LargeQueueProcess, IsShuffledUnshuffledAndAddedTo) {
    expect_answer("player_set_shuffle_mode", R"({"mode":"tracks"})", R"("tracks")");
    EXPECT_EQ(distinct_positions(), std::to_string(kEntries));
    // The current entry stays first; hardly any other keeps its place.
    EXPECT_EQ(sql("SELECT id FROM queue_item WHERE position = 0;"), "1");
    EXPECT_LT(std::stoi(in_place()), 100) << "the queue was not shuffled";

    expect_answer("player_set_shuffle_mode", R"({"mode":"off"})", R"("off")");
    EXPECT_EQ(in_place(), std::to_string(kEntries));

    expect_answer("player_add_to_queue", R"({"trackIds":[)" + std::to_string(tracks[1]) + "]}", "null");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM queue_item;"), std::to_string(kEntries + 1));
    EXPECT_EQ(distinct_positions(), std::to_string(kEntries + 1));
    // After the current entry, ahead of every entry that was not queued by hand.
    EXPECT_EQ(sql("SELECT track_id || ' ' || queued_by_hand FROM queue_item WHERE position = 1;"),
              std::to_string(tracks[1]) + " 1");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM queue_item WHERE position = id;"), std::to_string(kEntries - 1));

    const auto logs = test::program_logs(dir.path());
    EXPECT_TRUE(test::line_with(logs, "command failed on the database").empty()) << logs;
}

}  // namespace
}  // namespace larkspin
