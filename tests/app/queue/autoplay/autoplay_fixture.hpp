/*
 * Gives each auto-play test its own database, filled by plain inserts so that positions, times and
 * settings are exactly what the test chose. SetUp creates the library that new tracks are filed
 * under, so it has to run before a track is added. Auto-play then works on the same database
 * through its pool, and the reading helpers show what it stored.
 */
#pragma once
// A real profile database with a small library for auto-play: artists, tracks,
// queue rows, settings, plays and cached similar-artist lists.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../../../core/repository/profile_fixture.hpp"
#include "app/queue/autoplay.hpp"

namespace larkspin::test {

class AutoplayDb : public ::testing::Test {
protected:
    void SetUp() override { lib = db.library("Main"); }

    std::int64_t add_track(std::optional<std::int64_t> artist, std::optional<std::string> key = std::nullopt,
                           bool available = true) {
        return db.track({.library_id = lib, .title = "t", .primary_artist = artist, .available = available,
                         .musical_key = std::move(key)});
    }
    std::vector<std::int64_t> add_tracks(int n, std::optional<std::int64_t> artist) {
        std::vector<std::int64_t> ids;
        for (int i = 0; i < n; ++i) ids.push_back(add_track(artist));
        return ids;
    }
    // Appends queue rows after the existing ones.
    void queue(const std::vector<std::int64_t>& tracks) {
        for (const auto id : tracks) {
            // The position is the row count before the insert, so an empty queue starts at 0. This
            // stays free of gaps only if the existing rows have none.
            db.exec("INSERT INTO queue_item (track_id, position, source_type, added_at) "
                    "VALUES (?, (SELECT COUNT(*) FROM queue_item), 'manual', 0)",
                    id);
        }
    }
    void setting(std::string_view key, std::string_view value) {
        db.exec("INSERT OR REPLACE INTO profile_setting (key, value, value_type, updated_at) "
                "VALUES (?, ?, 'string', 0)",
                key, value);
    }
    void cursor(std::int64_t index) { setting("queue.current_index", std::to_string(index)); }
    void played(std::int64_t track, std::int64_t at_ms) {
        db.exec("INSERT INTO play_event (track_id, played_at, listened_ms) VALUES (?, ?, 1000)", track, at_ms);
    }
    void similar(std::string_view canonical_name, std::string_view payload) {
        // Both times are 0, so a cached list is already expired when it is read.
        db.exec("INSERT INTO app.lastfm_similar (name_canonical, payload, source, fetched_at, expires_at) "
                "VALUES (?, ?, 'lastfm', 0, 0)",
                canonical_name, payload);
    }

    // Queue track ids by position.
    std::vector<std::int64_t> queued() {
        std::vector<std::int64_t> ids;
        const auto n = db.integer("SELECT COUNT(*) FROM queue_item").value_or(0);
        // Walks positions 0 to n-1, so a gap shows up as -1 in the result and a row placed beyond
        // the count is not listed.
        for (std::int64_t p = 0; p < n; ++p)
            ids.push_back(db.integer("SELECT track_id FROM queue_item WHERE position = ?", p).value_or(-1));
        return ids;
    }
    // A failed read gives -1, which cannot be mistaken for an empty queue.
    std::int64_t rows() { return db.integer("SELECT COUNT(*) FROM queue_item").value_or(-1); }

    std::optional<autoplay::AutoplayBatch> top_up(queue::RepeatMode repeat = queue::RepeatMode::Off) {
        return autoplay::top_up(db.pool(), repeat, "next");
    }

    ProfileDb db;
    std::int64_t lib = 0;
};

}  // namespace larkspin::test
