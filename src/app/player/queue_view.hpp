#pragma once
// The whole library play queue as the interface shows it: every entry in
// position order with its cover paths, the cursor and where the queue came from.
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/player/now_playing_paths.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::player {

// The answer of "player_get_queue".
struct QueueSnapshot {
    std::int64_t current_index = 0;
    std::vector<now_playing::QueueTrackView> items;
    std::optional<std::string> source_type;  // of the entry at position 0
};

constexpr auto describe(wire::Tag<QueueSnapshot>) {
    using Q = QueueSnapshot;
    return wire::record<Q>("QueueSnapshot", wire::field("current_index", &Q::current_index),
                           wire::field("items", &Q::items), wire::field("source_type", &Q::source_type));
}

// Three separate reads without a lock: an edit in between can make the listing,
// the cursor and the source disagree for one answer. Entries whose track row is
// gone are left out; unavailable tracks stay. Blocking.
tl::expected<QueueSnapshot, AppError> queue_snapshot(const AppState& state);

}  // namespace larkspin::player
