// Edits given input they cannot apply: each answers an error (or, where the queue
// clamps, a harmless no-op) and leaves the stored queue and cursor exactly as they
// were, as another reader of the database file sees them.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <memory>

#include "app/queue/edit/clamp_cursor.hpp"
#include "app/queue/edit/fill_empty.hpp"
#include "app/queue/edit/insert.hpp"
#include "app/queue/edit/move_item.hpp"
#include "app/mpd/cmd_move.hpp"
#include "queue_db.hpp"

namespace larkspin {
namespace {

// Every queue row and the cursor row, as the sqlite3 program prints them.
std::string dump_with_cli(const std::filesystem::path& file) {
    const std::string command = "sqlite3 -readonly '" + file.string() +
                                "' \"SELECT id, track_id, position, source_type, added_at, queued_by_hand FROM "
                                "queue_item ORDER BY id; SELECT value, updated_at FROM profile_setting WHERE key = "
                                "'queue.current_index';\"";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    if (!pipe) return out;
    std::array<char, 512> buffer{};
    while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe.get()) != nullptr) out += buffer.data();
    return out;
}

class QueueBadInput : public test::QueueDb {
protected:
    // Runs `edit` on a write transaction that is dropped when the edit fails, as
    // every caller of the building blocks does.
    tl::expected<void, AppError> in_transaction(
        const std::function<tl::expected<void, AppError>(db::SqliteConnection&)>& edit) {
        auto tx = lock_waiters::begin_write(pool());
        if (!tx) return tl::unexpected(AppError(tx.error()));
        auto done = edit(**tx);
        if (!done) return done;
        auto committed = tx->commit();
        if (!committed) return tl::unexpected(AppError(committed.error()));
        return {};
    }
};

TEST_F(QueueBadInput, RefusedEditsLeaveRowsAndCursorAsTheyWere) {
    fill("abcde", 2);
    const std::int64_t unknown = 987654;
    struct Case {
        const char* name;
        std::function<tl::expected<void, AppError>(db::SqliteConnection&)> edit;
        const char* message;  // a part of the error text
    };
    const std::vector<std::int64_t> with_unknown = {track('f'), unknown, track('g')};
    const Case cases[] = {
        {"unknown track at the end",
         [&](db::SqliteConnection& tx) { return queue::edit::insert_items(tx, 5, with_unknown, "manual", {}, 1, true); },
         "FOREIGN KEY"},
        {"unknown track after room was made",
         [&](db::SqliteConnection& tx) -> tl::expected<void, AppError> {
             if (auto room = queue::edit::make_room(tx, 1, 3); !room) return room;
             return queue::edit::insert_items(tx, 1, with_unknown, "manual", {}, 1, true);
         },
         "FOREIGN KEY"},
        {"insert before the start",
         [&](db::SqliteConnection& tx) { return queue::edit::insert_items(tx, -1, ids("f"), "manual", {}, 1, true); },
         "queue position -1 is outside the queue, which ends at 5"},
        {"insert past the end",
         [&](db::SqliteConnection& tx) { return queue::edit::insert_items(tx, 6, ids("f"), "manual", {}, 1, true); },
         "queue position 6 is outside the queue, which ends at 5"},
        {"insert onto taken positions",
         [&](db::SqliteConnection& tx) { return queue::edit::insert_items(tx, 3, ids("f"), "manual", {}, 1, true); },
         "UNIQUE"},
        {"unknown source type",
         [&](db::SqliteConnection& tx) { return queue::edit::insert_items(tx, 5, ids("f"), "podcast", {}, 1, true); },
         "CHECK"},
        {"room before the start", [&](db::SqliteConnection& tx) { return queue::edit::make_room(tx, -2, 1); },
         "queue position -2"},
        {"room past the end", [&](db::SqliteConnection& tx) { return queue::edit::make_room(tx, 9, 1); },
         "queue position 9"},
        {"room for a negative count", [&](db::SqliteConnection& tx) { return queue::edit::make_room(tx, 1, -1); },
         "cannot make room for -1"},
        {"fill a queue that is not empty",
         [&](db::SqliteConnection& tx) { return queue::edit::fill_empty_queue(tx, ids("f"), "album", {}, 1); },
         "UNIQUE"},
        {"clamp into an empty queue",
         [&](db::SqliteConnection& tx) -> tl::expected<void, AppError> {
             auto c = queue::edit::clamp_current_index(tx, 0);
             if (!c) return tl::unexpected(c.error());
             return {};
         },
         "queue of 0 entries"},
    };
    const std::filesystem::path file = db.dir() / "data.db";
    const std::string before = dump_with_cli(file);
    ASSERT_NE(before.find("|2|album|0|0"), std::string::npos) << before;  // the CLI sees the queue
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto done = in_transaction(c.edit);
        ASSERT_FALSE(done);
        EXPECT_NE(done.error().to_string().find(c.message), std::string::npos) << done.error().to_string();
        EXPECT_EQ(order(), "abcde");
        EXPECT_EQ(cursor(), "2");
    }
    EXPECT_EQ(dump_with_cli(file), before);
}

TEST_F(QueueBadInput, OutOfRangeMovesAreClampedOrRefusedWithoutDamage) {
    fill("abc", 1);
    const std::filesystem::path file = db.dir() / "data.db";
    const std::string before = dump_with_cli(file);
    // MPD clients get an argument error for any position not in the queue.
    const std::pair<std::uint32_t, std::uint32_t> refused[] = {{0, 3}, {3, 0}, {4'000'000'000U, 1}};
    for (const auto& [from, to] : refused) {
        auto answer = mpd::cmd_move(pool(), from, to);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), (mpd::AckError{2, "move", "Bad song index"}));
    }
    // A move onto itself is a successful no-op.
    EXPECT_TRUE(queue_edit::move_item(pool(), 1, 1));
    EXPECT_TRUE(mpd::cmd_move(pool(), 2, 2));
    EXPECT_EQ(dump_with_cli(file), before);
}

TEST_F(QueueBadInput, FailedMoveIsAnsweredWithItsErrorAndStoresNothing) {
    fill("abc", 0);
    // A trigger that refuses the landing write makes the move fail halfway.
    db.exec("CREATE TRIGGER refuse_landing BEFORE UPDATE OF position ON queue_item WHEN NEW.position = 0 "
            "BEGIN SELECT RAISE(ABORT, 'landing refused'); END");
    auto answer = mpd::cmd_move(pool(), 2, 0);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().code, 2U);
    EXPECT_EQ(answer.error().message, "database error: landing refused");
    EXPECT_EQ(order(), "abc");
    EXPECT_TRUE(dense());
    EXPECT_EQ(cursor(), "0");
}

}  // namespace
}  // namespace larkspin
