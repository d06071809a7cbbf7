#pragma once
// Counters of harmless stream events, shared between an output thread and its
// stream's error handler. The handler only increments; the thread's summary takes
// and clears, so no event is lost or counted twice.
#include <atomic>
#include <cstdint>

namespace larkspin::output {

struct StreamEventCounters {
    std::atomic<std::uint64_t> underruns{0};
    std::atomic<std::uint64_t> device_changes{0};
    std::atomic<std::uint64_t> realtime_denials{0};
    std::atomic<bool> invalidated{false};
};

// What one summary took from the counters.
struct StreamEventSummary {
    std::uint64_t underruns = 0;
    std::uint64_t device_changes = 0;
    std::uint64_t realtime_denials = 0;
    bool invalidated = false;
};

// Takes and clears every counter, logs one line per non-zero counter (and one for
// an invalidation), and returns what it took. Never call from the data callback.
StreamEventSummary report_stream_events(StreamEventCounters& counters);

}  // namespace larkspin::output
