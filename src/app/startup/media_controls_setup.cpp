#include "app/startup/media_controls_setup.hpp"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/player_actions/abilities.hpp"
#include "app/player_actions/context.hpp"
#include "app/player_actions/engine_ops.hpp"
#include "app/player_actions/steps.hpp"
#include "app/player_actions/transport.hpp"
#include "app/startup/window.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/audio/engine/player_events.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/framework/windows.hpp"
#include "platform/media_controls/start.hpp"
#include "platform/runtime/runtime.hpp"

namespace larkspin::media_controls {
namespace {

// What may change what the controls offer: a new state or track, the queue and
// its options, the volume, the speed.
constexpr const char* kFactsEvents[] = {"player:state",          "player:track-changed", "player:queue-changed",
                                        "player:options-changed", "player:volume-changed", "player:speed-changed"};

void media_controls_seek(const framework::AppHandle& app, const ControlEvent& event) {
    const auto engine = app.state ? app.state->try_get<audio::AudioEngine>() : nullptr;
    if (!engine) return;
    const std::uint64_t target = seek_target(player_actions::position_ms(*engine), event);
    (void)player_actions::seek_and_announce(app, *engine, target);
}

// Keeps the facts the controls show in step with the player: each event that may
// change one asks for a fresh reading on the blocking pool (the abilities read
// the queue); events that arrive while a reading waits to start fold into it.
// Kept in the managed state; its listeners hold it weakly.
class FactsFollower : public std::enable_shared_from_this<FactsFollower> {
public:
    FactsFollower(framework::AppHandle app, std::shared_ptr<MediaControlsHandle> controls)
        : app_(std::move(app)), controls_(std::move(controls)) {}

    void listen() {
        if (!app_.events) return;
        const std::weak_ptr<FactsFollower> weak = weak_from_this();
        for (const char* name : kFactsEvents)
            subscriptions_.push_back(app_.events->listen(name, [weak](const framework::Event&) {
                if (const auto self = weak.lock()) self->refresh();
            }));
        // A speed the user sets is announced to nobody (the setter's answer tells
        // the interface), so the controls' rate is checked against the engine at
        // each position report while playing: one atomic read, a reading only
        // when the speed moved.
        subscriptions_.push_back(app_.events->listen(std::string(audio::kPositionEvent), [weak](const framework::Event&) {
            if (const auto self = weak.lock()) self->refresh_if_speed_moved();
        }));
    }

    // Any thread; never waits.
    void refresh() {
        if (pending_.exchange(true) || !app_.runtime) return;
        app_.runtime->spawn_blocking([weak = weak_from_this()] {
            if (const auto self = weak.lock()) self->send();
        });
    }

    void refresh_if_speed_moved() {
        const auto engine = app_.state ? app_.state->try_get<audio::AudioEngine>() : nullptr;
        if (engine && engine->state().speed.load() != sent_rate_.load()) refresh();
    }

private:
    void send() {
        pending_.store(false);
        const PlayerFacts facts = player_facts(app_);
        sent_rate_.store(static_cast<float>(facts.rate));
        controls_->send_facts(facts);
    }

    framework::AppHandle app_;
    std::shared_ptr<MediaControlsHandle> controls_;
    std::atomic<bool> pending_{false};
    std::atomic<float> sent_rate_{1.0F};
    std::vector<framework::Subscription> subscriptions_;
};

}  // namespace

void install(const framework::AppHandle& app) {
    if (!app.state || !app.windows || !app.windows->get(window::kMainLabel)) return;
    WorkerOptions options;
    options.on_control = [app](const ControlEvent& event) { on_control_event(app, event); };
    options.playing_position = [app] { return playing_position(app); };
    auto handle = start(std::move(options));
    if (!handle) return;
    auto controls = std::make_shared<MediaControlsHandle>(std::move(*handle));
    app.state->manage(controls);
    auto follower = std::make_shared<FactsFollower>(app, std::move(controls));
    follower->listen();
    follower->refresh();
    app.state->manage(std::move(follower));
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
        // The player's volume is the player's own to set, and its window is not
        // the desktop's to bring forward: both are left as they are.
        case ControlKind::SetVolume:
        case ControlKind::Raise: return;
    }
}

std::optional<std::uint64_t> playing_position(const framework::AppHandle& app) {
    const auto engine = app.state ? app.state->try_get<audio::AudioEngine>() : nullptr;
    if (!engine || engine->state().state() != audio::PlayerState::Playing) return std::nullopt;
    return engine->state().position_ms();
}

PlayerFacts player_facts(const framework::AppHandle& app) {
    PlayerFacts facts;
    const auto abilities = player_actions::abilities(app);
    facts.can_go_next = abilities.next;
    facts.can_go_previous = abilities.previous;
    facts.can_play = abilities.play;
    facts.can_pause = abilities.pause;
    facts.can_seek = abilities.seek;
    facts.can_raise = false;  // a Raise is never followed
    if (const auto engine = app.state ? app.state->try_get<audio::AudioEngine>() : nullptr) {
        facts.volume = engine->state().volume.load();
        facts.rate = engine->state().speed.load();
        facts.minimum_rate = audio::kMinSpeed;
        facts.maximum_rate = audio::kMaxSpeed;
    }
    return facts;
}

}  // namespace larkspin::media_controls
