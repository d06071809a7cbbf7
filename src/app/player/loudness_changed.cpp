#include "app/player/loudness_changed.hpp"

#include <exception>

#include "platform/framework/app_handle.hpp"

namespace larkspin::player {

void emit_loudness_changed(const framework::AppHandle& app) noexcept {
    try {
        app.emit(kLoudnessChangedEvent, "null");
    } catch (const std::exception&) {
        // The setting is applied and stored; only the interface's refresh is missed.
    }
}

}  // namespace larkspin::player
