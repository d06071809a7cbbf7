/*
 * Routes play, pause, toggle and stop to an open clip window as an event, to the audio engine as a
 * command, or, for stop, to both. The shared state is the clip_open flag: the interface sets it,
 * and the hand-off reads it before the engine is considered. Engine commands are picked from the
 * player's current state. Sends run on the calling thread, while resuming a session for a control
 * surface is spawned as a task.
 */
#include "app/player_actions/transport.hpp"

#include <utility>

#include "app/player_actions/context.hpp"
#include "app/player_actions/engine_ops.hpp"
#include "app/player_actions/resume.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/logging/log.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::player_actions {
std::string_view clip_control_text(ClipControl control) noexcept {
    switch (control) {
        case ClipControl::Play: return "play";
        case ClipControl::Pause: return "pause";
        case ClipControl::Toggle: return "toggle";
        case ClipControl::Stop: return "stop";
    }
    // Reached only by a value outside the four enumerators, which a cast can produce. With no
    // default case above, compilers can still warn when a new enumerator is left out.
    return "toggle";
}

void set_clip_open(const framework::AppHandle& app, bool open) {
    if (auto ctx = context_of(app)) ctx->actions->clip_open.store(open, std::memory_order_release);
}

bool hand_to_clip(const framework::AppHandle& app, ClipControl control) {
    const auto ctx = context_of(app);
    // The acquire load pairs with the release store in set_clip_open. With no context the answer
    // is false, as with no clip open, and the caller goes on to its own engine path.
    if (!ctx || !ctx->actions->clip_open.load(std::memory_order_acquire)) return false;
    if (!app.events) {
        log::warn(kLogTarget, "could not hand a control to the open clip", {{"err", "no event bus"}});
        return false;
    }
    // The quotes are added by hand to form a JSON string, for example "pause" with its quotes.
    // That works without escaping because the fixed words hold no quotes, backslashes or control
    // characters.
    app.emit(kClipControlEvent, "\"" + std::string(clip_control_text(control)) + "\"");
    return true;
}

void toggle_playback(const framework::AppHandle& app, std::string surface) {
    if (hand_to_clip(app, ClipControl::Toggle)) return;
    const auto ctx = context_of(app);
    if (!ctx) return;
    tl::expected<void, CoreError> sent;
    switch (ctx->engine->state().state()) {
        // Returns without sending, so a toggle during a load neither pauses nor restarts it.
        case audio::PlayerState::Loading: return;
        case audio::PlayerState::Playing: sent = ctx->engine->send(audio::AudioCmd::Pause{}); break;
        case audio::PlayerState::Paused: sent = ctx->engine->send(audio::AudioCmd::Resume{}); break;
        case audio::PlayerState::Idle:
        case audio::PlayerState::Ended:
            // The task can outlive this call, so it holds its own copy of the handle and takes
            // over the surface text.
            spawn_action(app, [app, surface = std::move(surface)] {
                if (auto resumed = resume_last(app); !resumed)
                    log::warn(kLogTarget, surface_message(surface, "play_pause: resume failed"),
                              {{"err", resumed.error().to_string()}});
            });
            return;
    }
    if (!sent)
        log::warn(kLogTarget, surface_message(surface, "play_pause: send failed"), {{"err", sent.error().to_string()}});
}

void request_play(const framework::AppHandle& app, std::string surface) {
    if (hand_to_clip(app, ClipControl::Toggle)) return;
    spawn_action(app, [app, surface = std::move(surface)] {
        if (auto played = play(app); !played)
            log::warn(kLogTarget, surface_message(surface, "play: failed"), {{"err", played.error().to_string()}});
    });
}

void pause(const framework::AppHandle& app) {
    if (hand_to_clip(app, ClipControl::Pause)) return;
    if (auto ctx = context_of(app)) (void)ctx->engine->send(audio::AudioCmd::Pause{});
}

void stop(const framework::AppHandle& app) {
    (void)hand_to_clip(app, ClipControl::Stop);
    // Runs whether or not a clip took the control, unlike pause, which ends at the hand-off.
    if (auto ctx = context_of(app)) (void)ctx->engine->send(audio::AudioCmd::Stop{});
}

tl::expected<void, AppError> play(const framework::AppHandle& app) {
    if (hand_to_clip(app, ClipControl::Play)) return {};
    return play_or_resume(app);
}

tl::expected<void, AppError> play_or_resume(const framework::AppHandle& app) {
    const auto ctx = context_of(app);
    if (!ctx) return tl::unexpected(not_set_up());
    switch (ctx->engine->state().state()) {
        case audio::PlayerState::Idle:
        case audio::PlayerState::Ended: return resume_last(app);
        case audio::PlayerState::Paused: {
            auto sent = ctx->engine->send(audio::AudioCmd::Resume{});
            if (!sent) return tl::unexpected(AppError(sent.error()));
            return {};
        }
        case audio::PlayerState::Loading:
        case audio::PlayerState::Playing: return {};
    }
    return {};
}

tl::expected<void, AppError> restart_current(const framework::AppHandle& app) {
    const auto ctx = context_of(app);
    if (!ctx) return tl::unexpected(not_set_up());
    // The seek comes first, so a failed one returns its error before anything is resumed.
    if (auto sought = seek_and_announce(app, *ctx->engine, 0); !sought) return tl::unexpected(AppError(sought.error()));
    // Calls play_or_resume rather than play, because play would hand the control to the open clip
    // and leave the engine's track as it was.
    if (ctx->actions->clip_open.load(std::memory_order_acquire)) return play_or_resume(app);
    return {};
}

}  // namespace larkspin::player_actions
