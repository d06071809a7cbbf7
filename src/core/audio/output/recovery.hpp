#pragma once
// Turning output trouble into a rebuild without blocking whoever noticed it (an
// audio callback, the exclusive render thread, the device watcher): the player's
// reaction to a lost device, the device-loss recovery task and the output-event
// follow task. Both tasks are fire-and-forget; the rebuild gate keeps them apart.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/audio/output/open.hpp"
#include "core/audio/output/output_events.hpp"

namespace larkspin::output::recovery {

inline constexpr const char* kLogTarget = "larkspin::audio::output::recovery";
inline constexpr auto kSettleDelay = std::chrono::milliseconds(300);
inline constexpr int kFollowAttempts = 3;
inline constexpr auto kFollowRetryDelay = std::chrono::milliseconds(2100);

// Sends one event to the interface (name, JSON payload).
using EventEmitter = std::function<void(std::string_view event, std::string payload_json)>;

// The interface side of pausing after a lost device (the shared state has already
// been marked paused by the output): notes the loss, then emits "player:state"
// (paused, no track) and "player:error" (the message, kind "device-lost").
void announce_device_lost(const EventEmitter& emit, OutputRebuilds* rebuilds, const std::string& message);

// After 300 ms: arms the gate and rebuilds on `device`; a task that finds no
// engine (expired) ends silently.
void spawn_device_loss_recovery(std::weak_ptr<OutputRebuilds> rebuilds, DeviceChoice device);

// After 300 ms: asks the output-event handler, up to three attempts 2.1 s apart
// while it defers.
void spawn_output_event_follow(std::weak_ptr<OutputRebuilds> rebuilds, OutputEvent event);

// The hooks output::open hands to an output: a lost device is announced and
// recovered on the configured device.
OutputHooks output_hooks(EventEmitter emit, std::weak_ptr<OutputRebuilds> rebuilds);

}  // namespace larkspin::output::recovery
