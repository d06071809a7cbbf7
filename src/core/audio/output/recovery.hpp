#pragma once
// Turning output trouble into a rebuild without blocking whoever noticed it (an
// audio callback, the exclusive render thread, the device watcher): the player's
// reaction to a lost device, the device-loss recovery task and the output-event
// follow task. Both tasks run on the output's task group, which stops and joins
// them before the output closes; the rebuild gate keeps them apart.
//
// Their delays are timed on purpose: the settle delay lets the sound server finish
// its own switch before a rebuild (no event says when it has), and the follow
// task's attempts are retries. Both end at once when the group stops.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/audio/output/open.hpp"
#include "core/audio/output/output_events.hpp"
#include "core/base/thread_group.hpp"

namespace larkspin::output::recovery {

inline constexpr const char* kLogTarget = "larkspin_lib::audio::output::recovery";
inline constexpr auto kSettleDelay = std::chrono::milliseconds(300);
inline constexpr int kFollowAttempts = 3;
inline constexpr auto kFollowRetryDelay = std::chrono::milliseconds(2100);

// Sends one event to the interface (name, JSON payload).
using EventEmitter = std::function<void(std::string_view event, std::string payload_json)>;

// The interface side of pausing after a lost device (the shared state has already
// been marked paused by the output): notes the loss, then emits "player:state"
// (paused, no track) and "player:error" (the message, kind "device-lost").
void announce_device_lost(const EventEmitter& emit, OutputRebuilds* rebuilds, const std::string& message);

// The tasks' owner as the spawners hold it: weakly, so that an output never keeps
// it alive; a spawn after it is gone or stopped does nothing (the exit).
using TaskGroup = std::weak_ptr<base::ThreadGroup>;

// On a task of `tasks`, after 300 ms: arms the gate and rebuilds on `device`; a
// task that finds no engine (expired) ends silently.
void spawn_device_loss_recovery(const TaskGroup& tasks, std::weak_ptr<OutputRebuilds> rebuilds, DeviceChoice device);

// On a task of `tasks`, after 300 ms: asks the output-event handler, up to three
// attempts 2.1 s apart while it defers.
void spawn_output_event_follow(const TaskGroup& tasks, std::weak_ptr<OutputRebuilds> rebuilds, OutputEvent event);

// The hooks output::open hands to an output: a lost device is announced and
// recovered on the configured device.
OutputHooks output_hooks(EventEmitter emit, std::weak_ptr<OutputRebuilds> rebuilds, TaskGroup tasks);

}  // namespace larkspin::output::recovery
