#pragma once
// Shuffle of the library queue. Shuffling physically reorders the "queue_item"
// rows and keeps the order from before the first shuffle in "queue.preshuffle";
// turning shuffle off puts that order back. In both shuffled modes the current
// entry moves to the front with the cursor on it, and the entries queued by hand
// after it stay right behind it in their own order.
//
// Blocking database work on the pool the caller passes (the active profile's).
// The rows and the cursor are read before the one write transaction that
// reorders; a caller that must keep player actions from moving the cursor
// meanwhile holds the engine's action lock around the call. `seed` drives the
// random order; it defaults to the current Unix time in ms.
#include <cstdint>
#include <span>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/queue/shuffle/random_order.hpp"
#include "app/queue/queue_track.hpp"
#include "core/db/pool.hpp"

namespace larkspin::audio {
class AudioEngine;
}

namespace larkspin::queue {

// Tracks shuffles entry by entry, Albums album by album, Off restores the stored
// order and deletes it (nothing stored: nothing changes). An unreadable stored
// order fails with "preshuffle parse: " and the reader's message and stays stored.
tl::expected<void, AppError> set_shuffle(db::Pool& pool, ShuffleMode mode, std::uint64_t seed = shuffle::seed_now());

}  // namespace larkspin::queue

namespace larkspin::queue::shuffle {

// Current entry first, the hand-queued entries after it pinned behind it, every
// other entry in random order. Fewer than two entries: nothing changes or is saved.
tl::expected<void, AppError> shuffle_tracks(db::Pool& pool, std::uint64_t seed = seed_now());

// The current entry's album first, from the current entry on (its earlier tracks
// behind its last), the pinned hand-queued entries right after the current entry,
// then the other albums in random order, each in disc and track order.
tl::expected<void, AppError> shuffle_albums(db::Pool& pool, std::uint64_t seed = seed_now());

// Stores `ids` (queue row ids in position order) as the order to restore, unless
// an order is stored already: the first shuffle's order survives reshuffles.
tl::expected<void, AppError> save_preshuffle(db::Pool& pool, std::span<const std::int64_t> ids);

// Rewrites every position in one write transaction: the wanted ids that still
// exist, each once, then the rows the list does not name in their present order.
// The cursor is set to the place of `current_id`, or 0 when that row is gone.
tl::expected<void, AppError> apply_order(db::Pool& pool, std::span<const std::int64_t> wanted,
                                         std::int64_t current_id);

// Turning shuffle off (the Off branch of set_shuffle).
tl::expected<void, AppError> restore_preshuffle(db::Pool& pool);

// Reorders the queue for `mode` (set_shuffle), stores the mode, then hands it to
// the engine; a failure stops at that step, the queue keeping any new order. The
// caller holds the engine's action lock.
tl::expected<void, AppError> apply_shuffle_mode(db::Pool& pool, audio::AudioEngine& engine, ShuffleMode mode);

}  // namespace larkspin::queue::shuffle
