#include "app/player/options_changed.hpp"

#include <exception>

#include "app/queue/store.hpp"
#include "core/wire/codec.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::player {

// The stored modes and their interface names share one order; the casts below rely on it.
static_assert(static_cast<int>(RepeatName::All) == static_cast<int>(queue::RepeatMode::All) &&
              static_cast<int>(RepeatName::One) == static_cast<int>(queue::RepeatMode::One));
static_assert(static_cast<int>(ShuffleName::Tracks) == static_cast<int>(queue::ShuffleMode::Tracks) &&
              static_cast<int>(ShuffleName::Albums) == static_cast<int>(queue::ShuffleMode::Albums));

}  // namespace larkspin::player

namespace larkspin::settings {

void emit_options_changed(const framework::AppHandle& app, db::Pool& pool) {
    using player::PlaybackModes, player::RepeatName, player::ShuffleName;
    PlaybackModes modes;
    modes.repeat_mode = static_cast<RepeatName>(queue::load_repeat_mode(pool));
    const queue::ShuffleMode shuffle = queue::load_shuffle(pool);
    modes.shuffle = shuffle != queue::ShuffleMode::Off;
    modes.shuffle_mode = static_cast<ShuffleName>(shuffle);
    try {
        app.emit(player::kOptionsChangedEvent, wire::to_json(modes));
    } catch (const std::exception&) {
        // The modes are stored; only the interface's refresh is missed.
    }
}

}  // namespace larkspin::settings
