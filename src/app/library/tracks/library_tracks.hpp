#pragma once
// The whole-library track list: local tracks and the companion server's
// mirrored catalogue tracks in one relation, sorted together. A server track
// with a confirmed link to an available local track is shown once, as the local
// row. Read only. Blocking (statement, thumbnail checks): call on the blocking
// pool.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/library/tracks/library_track_row.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::library {

// A library keeps local tracks of that library only (server tracks belong to no
// local library); "source" keeps the rows whose source equals it exactly ("local"
// or "remote"; any other text matches nothing). Sort arguments as
// browse::track_order_clause reads them. The answer is the LibraryTrackPage's
// JSON text, written while the rows are read.
tl::expected<wire::RawJson, AppError> list_library_tracks(const AppState& state,
                                                          std::optional<std::int64_t> library_id,
                                                          const std::optional<std::string>& source,
                                                          const std::optional<std::string>& order_by,
                                                          const std::optional<std::string>& direction);

namespace library_tracks {

// The unified statement up to and including its outer filter
// "WHERE (? IS NULL OR source = ?)" and a line break, for listings that add
// conditions of their own before the sort clause. Parameters: library id three
// times, then the source twice.
std::string_view unified_statement();

}  // namespace library_tracks

}  // namespace larkspin::library
