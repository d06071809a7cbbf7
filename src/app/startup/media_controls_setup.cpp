#include "app/startup/media_controls_setup.hpp"

#include <memory>
#include <string>

#include "app/player_actions/context.hpp"
#include "app/player_actions/engine_ops.hpp"
#include "app/player_actions/steps.hpp"
#include "app/player_actions/transport.hpp"
#include "app/startup/window.hpp"
#include "core/audio/engine/engine.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/framework/windows.hpp"
#include "platform/media_controls/start.hpp"

namespace larkspin::media_controls {
namespace {

void media_controls_seek(const framework::AppHandle& app, const ControlEvent& event) {
    const auto engine = app.state ? app.state->try_get<audio::AudioEngine>() : nullptr;
    if (!engine) return;
    const std::uint64_t target = seek_target(player_actions::position_ms(*engine), event);
    (void)player_actions::seek(*engine, target);
}

}  // namespace

void install(const framework::AppHandle& app) {
    if (!app.state || !app.windows || !app.windows->get(window::kMainLabel)) return;
    WorkerOptions options;
    options.on_control = [app](const ControlEvent& event) { on_control_event(app, event); };
    options.playing_position = [app] { return playing_position(app); };
    if (auto handle = start(std::move(options))) app.state->manage(std::make_shared<MediaControlsHandle>(*handle));
}

void on_control_event(const framework::AppHandle& app, const ControlEvent& event) {
    namespace pa = player_actions;
    const std::string surface(kMediaControlsSurface);
    switch (event.kind) {
        case ControlKind::Play: pa::request_play(app, surface); return;
        case ControlKind::Pause: pa::pause(app); return;
        case ControlKind::Toggle: pa::toggle_playback(app, surface); return;
        case ControlKind::Next: pa::spawn_action(app, [app] { (void)pa::next(app, kMediaControlsSurface); }); return;
        case ControlKind::Previous:
            pa::spawn_action(app, [app] { (void)pa::previous(app, kMediaControlsSurface); });
            return;
        case ControlKind::Stop: pa::stop(app); return;
        case ControlKind::SeekStep:
        case ControlKind::SeekBy:
        case ControlKind::SetPosition: media_controls_seek(app, event); return;
    }
}

std::optional<std::uint64_t> playing_position(const framework::AppHandle& app) {
    const auto engine = app.state ? app.state->try_get<audio::AudioEngine>() : nullptr;
    if (!engine || engine->state().state() != audio::PlayerState::Playing) return std::nullopt;
    return engine->state().position_ms();
}

}  // namespace larkspin::media_controls
