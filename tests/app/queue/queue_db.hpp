#pragma once
// A real profile database holding a small library and a queue whose entries are
// named by letters: the entry of track 'a' is the first one queued, and so on.
// Shows the queue as a string of letters in position order, checks that the
// positions are dense, and reads the cursor row as stored.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../../core/repository/profile_fixture.hpp"
#include "core/db/write_lock.hpp"

namespace larkspin::test {

class QueueDb : public ::testing::Test {
protected:
    void SetUp() override {
        const auto library = db.library("Main");
        for (char letter = 'a'; letter <= 'l'; ++letter)
            track_ids.push_back(db.track({.library_id = library, .title = std::string(1, letter)}));
    }

    db::Pool& pool() { return db.pool(); }
    std::int64_t track(char letter) const { return track_ids.at(static_cast<std::size_t>(letter - 'a')); }

    // Queues the letters at positions 0.. and stores the cursor.
    void fill(std::string_view letters, std::int64_t cursor = 0) {
        std::int64_t position = 0;
        for (char letter : letters)
            db.exec("INSERT INTO queue_item (track_id, position, source_type, added_at) VALUES (?, ?, 'album', 0)",
                    track(letter), position++);
        set_cursor(std::to_string(cursor));
    }
    void set_cursor(const std::string& text) {
        db.exec("UPDATE profile_setting SET value = ?, updated_at = 1 WHERE key = 'queue.current_index'", text);
    }
    void set_preshuffle() {
        db.exec("INSERT INTO profile_setting (key, value, value_type, updated_at) "
                "VALUES ('queue.preshuffle', '{\"rows\":[1]}', 'string', 1)");
    }
    bool has_preshuffle() {
        return db.integer("SELECT COUNT(*) FROM profile_setting WHERE key = 'queue.preshuffle'") == 1;
    }

    // The entries' letters in position order.
    std::string order() {
        std::string out;
        auto conn = pool().acquire();
        auto stmt = (*conn)->prepare(
            "SELECT t.title FROM queue_item q JOIN track t ON t.id = q.track_id ORDER BY q.position");
        while (stmt && *stmt->step()) out += stmt->column_text(0).value_or("?");
        return out;
    }
    // True when the positions are exactly 0..n-1.
    bool dense() {
        return db.integer("SELECT COUNT(*) FROM queue_item") ==
                   db.integer("SELECT COUNT(*) FROM (SELECT position, ROW_NUMBER() OVER (ORDER BY position) - 1 AS "
                              "expected FROM queue_item) WHERE position = expected");
    }
    std::string cursor() {
        return db.text("SELECT value FROM profile_setting WHERE key = 'queue.current_index'").value_or("<none>");
    }
    // The cursor's write time: 1 until an edit writes the row.
    std::int64_t cursor_written_at() {
        return db.integer("SELECT updated_at FROM profile_setting WHERE key = 'queue.current_index'").value_or(-1);
    }
    // The letter under the stored cursor.
    char current() {
        const std::string now = order();
        const auto at = std::stoll(cursor());
        return at >= 0 && at < static_cast<std::int64_t>(now.size()) ? now[static_cast<std::size_t>(at)] : '-';
    }

    std::vector<std::int64_t> ids(std::string_view letters) const {
        std::vector<std::int64_t> out;
        for (char letter : letters) out.push_back(track(letter));
        return out;
    }

    ProfileDb db;
    std::vector<std::int64_t> track_ids;
};

}  // namespace larkspin::test
