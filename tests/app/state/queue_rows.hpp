#pragma once
// Library and queue rows written straight into a profile database, for tests of
// what reads the queue (the player actions, the MPD commands).
#include <cstdint>
#include <string>
#include <vector>

#include "state_fixture.hpp"

namespace larkspin::test::queue_rows {

// A library track "Song <id>", by default at "/music/<id>.flac".
inline void add_track(db::Pool& pool, std::int64_t id, std::int64_t duration_ms = 200'000, bool available = true,
                      const std::string& path = "") {
    const std::string file = path.empty() ? "/music/" + std::to_string(id) + ".flac" : path;
    run_sql(pool,
            "INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, duration_ms, "
            "added_at, is_available) VALUES (" +
                std::to_string(id) + ", 1, '" + file + "', 'hash" + std::to_string(id) + "', 1000, 0, 'Song " +
                std::to_string(id) + "', " + std::to_string(duration_ms) + ", 0, " + (available ? "1" : "0") + ")");
}

// Queue rows at positions 0.. holding these tracks, in order; row ids follow
// SQLite's rowids (1.. for a fresh queue).
inline void queue(db::Pool& pool, const std::vector<std::int64_t>& tracks) {
    std::int64_t pos = 0;
    for (const auto track : tracks)
        run_sql(pool, "INSERT INTO queue_item (track_id, position, source_type, added_at) VALUES (" +
                          std::to_string(track) + ", " + std::to_string(pos++) + ", 'manual', 0)");
}

// Tracks 1..n, each queued once in order.
inline void library_queue(db::Pool& pool, std::int64_t n) {
    std::vector<std::int64_t> ids;
    for (std::int64_t id = 1; id <= n; ++id) {
        add_track(pool, id);
        ids.push_back(id);
    }
    queue(pool, ids);
}

}  // namespace larkspin::test::queue_rows
