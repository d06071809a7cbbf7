#pragma once
// Start-up of the analytics task beside the audio engine, and its drain at exit.
#include <chrono>

#include "core/audio/analytics_event.hpp"
#include "core/audio/engine/channel.hpp"

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::analytics {

// The engine's own sending end of the analytics channel, registered as managed
// state so that the orderly exit can send its flush request. Any thread.
struct EngineAnalytics {
    audio::AnalyticsSender sender;
    // Raised when the task has ended.
    audio::FlushSignal task_ended;
};

// Creates the analytics channel, starts the task on the runtime with `decoder`
// (a sending end of the decoder's command channel of its own) and registers the
// engine's sending end. Returns the sending end for the decoder thread; a
// disconnected one when the handle has no runtime. Main thread, once, where the
// engine starts.
audio::AnalyticsSender start_analytics(const framework::AppHandle& app, audio::CommandSender decoder);

// Sends Flush and waits for it until `deadline`: true once every event sent before
// has been handled, or when there is no task to wait for. Logs a warning when the
// deadline passes first. Blocks the caller; the orderly exit calls it.
bool flush_analytics(const framework::AppHandle& app, std::chrono::steady_clock::time_point deadline);

}  // namespace larkspin::analytics
