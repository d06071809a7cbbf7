#pragma once
// The process-wide flags of the background enrichment pass that its writers
// read: a stop asked for by the user and a cancel asked for by a profile switch.
// Both are cleared only when a pass starts. Any thread; read without a lock.
// Whether a pass holds the engine and whether another was asked for meanwhile
// are kept under `lock`, held only for a few loads and stores.
#include <atomic>
#include <mutex>

namespace larkspin::enrichment::engine {

struct EngineState {
    std::atomic<bool> stop_requested{false};
    std::atomic<bool> cancel_requested{false};
    std::mutex lock;
    bool running = false;          // under lock
    bool rerun_requested = false;  // under lock
};

// The one state of the process.
EngineState& engine_state() noexcept;

}  // namespace larkspin::enrichment::engine
