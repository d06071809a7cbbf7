#pragma once
// Starting a queue in an empty table, on the caller's write transaction (the
// caller has counted the queue in it and found it empty).
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin::queue::edit {

// Hand-queued entries at 0..n-1, the cursor at 0, the album-order flag off and
// no pre-shuffle order.
tl::expected<void, AppError> fill_empty_queue(db::SqliteConnection& tx, std::span<const std::int64_t> track_ids,
                                              std::string_view source_type, std::optional<std::int64_t> source_id,
                                              std::int64_t now_ms);

}  // namespace larkspin::queue::edit
