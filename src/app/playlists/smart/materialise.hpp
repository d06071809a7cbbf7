#pragma once
// Rebuilding a custom smart playlist's tracks from its rules, as the editing
// commands do: every row is written again with one added_at. Blocking (SQLite):
// run on the blocking pool.
#include <cstdint>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/smart_playlists/rules.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::smart_playlists::custom {

// Evaluates without the write lock, then takes it on the same connection and
// evaluates again only when another connection committed meanwhile or the rules
// follow the clock, so the rows written match the database at the commit. The
// number of tracks written.
tl::expected<std::int64_t, DatabaseError> materialise(db::Pool& pool, std::int64_t playlist_id,
                                                      const CustomRules& rules);

}  // namespace larkspin::smart_playlists::custom
