#pragma once
// Keeping a sidebar pin on an album that is merged into another.
#include <cstdint>

#include <tl/expected.hpp>

#include "core/base/error.hpp"

namespace larkspin::db {
class SqliteConnection;
}

namespace larkspin::sidebar_pin {

// Points the pin of album `from` at album `to` on the caller's connection or
// transaction. At most one pin may name an album, so when `to` is pinned already
// the pin of `from` is left where it is (it goes with that album's row).
tl::expected<void, DatabaseError> move_album_pin(db::SqliteConnection& conn, std::int64_t from, std::int64_t to);

}  // namespace larkspin::sidebar_pin
