#pragma once
// Classification of the errors a playing stream reports, and the reaction to each:
// harmless events are counted for the output thread's summary; a serious error
// pauses the player once (a report) and may ask for the output to be rebuilt.
//
// The handler decides and counts; carrying the reaction out (the non-blocking
// rebuild request, pausing the player, starting an automatic rebuild) belongs to
// the caller, which owns the channels and the engine.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/audio/engine/stream_error_gate.hpp"
#include "core/audio/output/stream_events.hpp"

namespace larkspin::output {

enum class StreamErrorKind : std::uint8_t {
    RouteChanged,          // the stream was rerouted to another device
    RealtimeDenied,        // real-time scheduling refused for the audio thread
    StreamInvalidated,     // the stream configuration is no longer valid
    Xrun,                  // buffer underrun or overrun
    DeviceNotAvailable,    // the device disappeared
    DeviceBusy,
    HostUnavailable,
    InvalidInput,
    PermissionDenied,
    ResourceExhausted,
    UnsupportedConfig,
    UnsupportedOperation,
    Backend,               // unclassified backend error
};

struct StreamError {
    StreamErrorKind kind = StreamErrorKind::Backend;
    std::string message;  // the library's own text; empty for the kind's description
};

// The kind's standard description.
std::string_view describe_kind(StreamErrorKind kind) noexcept;
// The error's text: its own message when it has one, else the kind's description.
std::string error_text(const StreamError& e);

using Clock = audio::StreamErrorGate::Clock;

// Per-stream recovery bookkeeping; fresh for every stream, touched only by the
// thread that delivers the stream's errors. The gate judges the errors that may
// call for a rebuild; underruns keep their own window but share its cool-down.
struct RecoveryPolicy {
    audio::StreamErrorGate gate;
    std::optional<Clock::time_point> underrun_window_start;
    std::uint32_t underrun_window_count = 0;
};

// What the caller must do after one error.
struct ErrorReaction {
    bool rebuild_request = false;         // send one (non-blocking, dropped when one waits)
    std::optional<std::string> pause_message;  // pause the player with this "audio device error: ..." text
    bool auto_rebuild = false;            // start the engine's automatic rebuild
    bool device_loss = false;             // the error meant the device is gone
};

// Handles one stream error: counts, decides, logs the stream-error and keeps-failing
// lines, and returns the reaction. Never blocks.
ErrorReaction handle_stream_error(RecoveryPolicy& policy, StreamEventCounters& counters, const StreamError& e,
                                  Clock::time_point now);

}  // namespace larkspin::output
