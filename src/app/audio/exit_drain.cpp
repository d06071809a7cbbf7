#include "app/audio/exit_drain.hpp"

#include "app/startup/resume_point.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::audio {

void shutdown_audio(const framework::AppHandle& app) {
    auto engine = app.state ? app.state->try_get<AudioEngine>() : nullptr;
    if (!engine) return;
    // The decoder must not start another track while the exit takes its position.
    engine->state().mixing.store(true, std::memory_order_release);
    if (auto state = app.state->try_get<AppState>()) (void)resume_point::save(*state);
    engine->shutdown(std::chrono::steady_clock::now() + kExitBudget);
}

}  // namespace larkspin::audio
