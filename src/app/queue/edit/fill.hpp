#pragma once
// Replacing the queue with a started list of library tracks. Blocking; callers
// hold the engine's action lock so that no step or edit runs in between.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/db/pool.hpp"

namespace larkspin::queue::edit {

struct FillRequest {
    std::span<const std::int64_t> track_ids;
    std::uint64_t start_index = 0;
    std::string_view source_type;
    std::optional<std::int64_t> source_id;
    bool album_ordered = false;
    // Drops the entries queued by hand instead of keeping them behind the start.
    bool discard_hand_queued = false;
};

// Refuses an empty list or a start outside it before writing anything. Then, in
// one write transaction: the list up to the start entry, the entries queued by
// hand after the old cursor (the first one naming the start track dropped, since
// it is about to play), the rest of the list; the cursor on the start entry, the
// album order stored and the pre-shuffle order dropped. On failure nothing changes.
tl::expected<void, AppError> fill(db::Pool& pool, const FillRequest& request);

}  // namespace larkspin::queue::edit
