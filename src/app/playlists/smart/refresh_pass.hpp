#pragma once
// Bringing the stored members of custom smart playlists back in line with their
// rules after the library changed. Rules are evaluated on an ordinary connection;
// the write lock is taken only for a playlist whose members differ, and under it
// the pass checks that the rules and the data are still those it evaluated.
// Blocking (SQLite): run on the blocking pool.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/smart_playlists/rules.hpp"

namespace larkspin::db {
class Pool;
class PooledConnection;
class SqliteConnection;
}  // namespace larkspin::db

namespace larkspin::smart_playlists::custom {

// Wall-clock Unix milliseconds; the pass itself runs on clock::now_ms.
using Clock = std::function<std::int64_t()>;

struct Member {
    std::int64_t track_id = 0;
    std::int64_t added_at = 0;
};

// Every custom smart playlist in ascending id; ids of rewritten playlists are
// appended to `changed` (each once; earlier entries are kept). A busy or locked
// database stops the pass with that error; other per-playlist failures are
// logged and the pass goes on.
tl::expected<void, DatabaseError> refresh_all(db::Pool& pool, std::vector<std::int64_t>& changed);

// True when the members were rewritten. `stored_rules` is the smart_rules text
// the rules were read from: a playlist whose text changed meanwhile is left alone.
tl::expected<bool, DatabaseError> refresh_one(db::Pool& pool, std::int64_t playlist_id,
                                              const std::string& stored_rules, const CustomRules& rules,
                                              const Clock& clock);

// Members in playlist order (position, then track id).
tl::expected<std::vector<Member>, DatabaseError> load_members(db::SqliteConnection& conn, std::int64_t playlist_id);

// The new member ids in their new order. A random playlist keeps its current
// order: members still matching first, then new matches, up to the limit.
tl::expected<std::vector<std::int64_t>, DatabaseError> compute_members(db::SqliteConnection& conn,
                                                                       const CustomRules& rules,
                                                                       const std::vector<Member>& current,
                                                                       std::int64_t now_ms);

tl::expected<bool, DatabaseError> write_members(db::PooledConnection conn, std::int64_t playlist_id,
                                                const std::string& stored_rules, const CustomRules& rules,
                                                std::int64_t version_before, std::vector<Member> current,
                                                std::vector<std::int64_t> next, const Clock& clock);

// Kept ids (in `current` order, once each) that are still in `evaluated`, then the
// rest of `evaluated` in its order, stopping at `limit`.
std::vector<std::int64_t> merge_keeping_order(const std::vector<std::int64_t>& current,
                                              const std::vector<std::int64_t>& evaluated, std::size_t limit);

}  // namespace larkspin::smart_playlists::custom
