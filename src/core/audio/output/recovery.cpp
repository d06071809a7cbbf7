#include "core/audio/output/recovery.hpp"

#include <thread>

#include "core/audio/engine/player_events.hpp"
#include "core/base/thread_name.hpp"
#include "core/logging/log.hpp"

namespace larkspin::output::recovery {

namespace {

template <class F>
void spawn(F body) {
    std::thread([body = std::move(body)]() mutable {
        base::set_current_thread_name("larkspin-recovery");
        body();
    }).detach();
}

}  // namespace

void announce_device_lost(const EventEmitter& emit, OutputRebuilds* rebuilds, const std::string& message) {
    if (rebuilds) rebuilds->note_device_loss();
    if (!emit) return;
    emit(audio::kPlayerStateEvent, audio::player_event_json(audio::PlayerStateEvent{audio::PlayerState::Paused, std::nullopt}));
    emit(audio::kPlayerErrorEvent,
         audio::player_event_json(audio::PlayerErrorEvent{message, audio::PlayerErrorKind::DeviceLost}));
}

void spawn_device_loss_recovery(std::weak_ptr<OutputRebuilds> rebuilds, DeviceChoice device) {
    spawn([rebuilds = std::move(rebuilds), device = std::move(device)] {
        std::this_thread::sleep_for(kSettleDelay);
        const auto r = rebuilds.lock();
        if (!r) return;
        if (!r->try_arm_rebuild()) {
            log::debug(kLogTarget, "device rebuild already armed or within the settle window; ignoring this device loss");
            return;
        }
        if (auto done = r->rebuild_after_device_error(device); !done)
            log::warn(kLogTarget, "auto-rebuild after device loss failed", {{"err", done.error().to_string()}});
    });
}

void spawn_output_event_follow(std::weak_ptr<OutputRebuilds> rebuilds, OutputEvent event) {
    spawn([rebuilds = std::move(rebuilds), event] {
        std::this_thread::sleep_for(kSettleDelay);
        for (int attempt = 1; attempt <= kFollowAttempts; ++attempt) {
            tl::expected<bool, CoreError> outcome = false;
            {
                const auto r = rebuilds.lock();
                if (!r) return;
                outcome = r->handle_output_event(event);
            }
            if (!outcome) {
                log::warn(kLogTarget, "following the new default output device failed",
                          {{"err", outcome.error().to_string()}});
                return;
            }
            if (!*outcome) return;
            if (attempt == kFollowAttempts) {
                log::warn(kLogTarget, "gave up on an output device change: it was deferred at every attempt",
                          {{"attempts", kFollowAttempts}, {"event", event_name(event)}});
                return;
            }
            std::this_thread::sleep_for(kFollowRetryDelay);
        }
    });
}

OutputHooks output_hooks(EventEmitter emit, std::weak_ptr<OutputRebuilds> rebuilds) {
    OutputHooks hooks;
    hooks.device_lost = [emit, rebuilds](const std::string& message) {
        const auto r = rebuilds.lock();
        announce_device_lost(emit, r.get(), message);
    };
    hooks.spawn_auto_rebuild = [rebuilds] { spawn_device_loss_recovery(rebuilds, DeviceChoice::configured()); };
    return hooks;
}

}  // namespace larkspin::output::recovery
