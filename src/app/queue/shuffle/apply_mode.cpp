// The shuffle commands' one step: the queue order, the stored mode and the
// engine's mode changed together.
#include "app/queue/shuffle/shuffle.hpp"

#include "app/queue/store.hpp"
#include "core/audio/engine/engine.hpp"

namespace larkspin::queue::shuffle {

tl::expected<void, AppError> apply_shuffle_mode(db::Pool& pool, audio::AudioEngine& engine, ShuffleMode mode) {
    if (auto reordered = set_shuffle(pool, mode); !reordered) return reordered;
    if (auto saved = save_shuffle_mode(pool, mode); !saved) return saved;
    engine.state().shuffle_mode.store(static_cast<std::uint8_t>(mode));
    return {};
}

}  // namespace larkspin::queue::shuffle
