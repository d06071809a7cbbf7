#pragma once
// The rows of the recently played list: available tracks (of one library when
// given) with a counted play, each once with its latest counted play, most
// recent first, at most `limit` of them (negative: no limit). Two statements;
// run them inside one read transaction so that the picked tracks are read as
// they were picked. Blocking.
#include <cstdint>
#include <optional>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/repository/recent_plays.hpp"

namespace larkspin::db {
class SqliteConnection;
}

namespace larkspin::library::history {

tl::expected<std::vector<RecentPlay>, DatabaseError> read_recent_play_rows(db::SqliteConnection& conn,
                                                                          std::optional<std::int64_t> library_id,
                                                                          std::int64_t limit);

}  // namespace larkspin::library::history
