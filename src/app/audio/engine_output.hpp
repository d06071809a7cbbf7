#pragma once
// The engine's output for the run: the output slot that switches and rebuilds it,
// the rebuilds and recovery that act on it by themselves, and the watcher that
// follows the system's default device. Built once at start-up and kept until exit.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/audio/output/open.hpp"
#include "core/audio/output/output_events.hpp"
#include "core/audio/output/recovery.hpp"
#include "core/audio/output/position.hpp"
#include "core/audio/output/switching.hpp"

namespace larkspin::audio {
class AudioEngine;

// The stored output choice of the active profile.
struct OutputChoice {
    std::optional<std::string> preferred_device;  // none: the system default
    bool exclusive = false;
};

struct EngineOutput {
    // The recovery and follow tasks; stopped and joined before anything they act on goes.
    std::shared_ptr<base::ThreadGroup> tasks = std::make_shared<base::ThreadGroup>();
    std::shared_ptr<output::OutputSwitch> slot;
    std::shared_ptr<output::OutputRebuilds> rebuilds;
    std::shared_ptr<void> watcher;  // the default-device follower; may be empty

    // Stops the recovery tasks and joins them (exit); later spawns do nothing.
    void stop_tasks();
    // Closes the output (exit); the tasks are stopped and the rebuilds dropped
    // first so that no recovery task opens a new one behind it.
    void close();
};

// The engine's side of every output switch: the decoder channel, the mode
// announcement, the notices and the paused flag of `engine`, and the recovery
// tasks on `tasks` through `rebuilds` (a pointer filled in after this returns:
// the rebuilds are built over the slot, which needs this switch engine first).
// Stores the point where a rebuild that ended paused left playback.
using PausedPointSaver = std::function<void(output::PausedResumePoint)>;

output::SwitchEngine switch_engine_for(const std::shared_ptr<AudioEngine>& engine, output::OutputBackends backends,
                                       output::recovery::EventEmitter emit,
                                       std::shared_ptr<std::weak_ptr<output::OutputRebuilds>> rebuilds,
                                       output::recovery::TaskGroup tasks, PausedPointSaver save_paused = {});

// Starts following the system's default output device: `on_event` hears of a new
// default (DefaultChanged) or a newly arrived device (EndpointArrived) from the
// follower's own thread until the returned handle is dropped.
using DefaultDeviceFollower =
    std::function<std::shared_ptr<void>(std::function<void(output::OutputEvent)> on_event)>;

// Builds the slot on the engine's output switches (exclusive flag from `choice`),
// opens the first output and, when `follow_default` is given, starts it. Never
// fails: an output that does not open (no sound server, say) is logged and the
// slot stays empty until a later open succeeds (OutputRevival).
EngineOutput start_output(const std::shared_ptr<AudioEngine>& engine, output::OutputBackends backends,
                          output::DeviceQueries devices, output::recovery::EventEmitter emit, OutputChoice choice,
                          DefaultDeviceFollower follow_default, PausedPointSaver save_paused = {});

}  // namespace larkspin::audio
