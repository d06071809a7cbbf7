#include "app/audio/engine_start.hpp"

#include "app/audio/apply_settings.hpp"
#include "app/audio/position_source.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::audio {

void load_startup_settings(AppState& state, AudioEngine& engine) {
    auto leased = state.profile_pool();
    if (!leased) return;
    settings::apply_player_settings(**leased, engine);
}

std::shared_ptr<AudioEngine> start_engine(const framework::AppHandle& app, const std::shared_ptr<AppState>& state) {
    auto [tx, rx] = command_channel();
    EngineHooks hooks;
    hooks.emit = [events = app.events](std::string_view name, std::string payload) {
        if (events) events->emit(name, std::move(payload));
    };
    auto engine = std::make_shared<AudioEngine>(std::move(tx), std::make_shared<PlaybackState>(), std::move(hooks));
    // No decoder thread takes the receiving end yet, so it is dropped: every send
    // reports the closed channel instead of queueing commands nobody carries out.
    rx = CommandReceiver{};

    if (state) {
        load_startup_settings(*state, *engine);
        state->set_playback_position_source(std::make_shared<EnginePositionSource>(engine->state_handle()));
    }
    if (app.state) app.state->manage(engine);
    return engine;
}

}  // namespace larkspin::audio
