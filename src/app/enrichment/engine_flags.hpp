#pragma once
// The process-wide flags of the background enrichment pass that its writers
// read: `user_stop`, a stop asked for by the user, and `abort`, the end a profile
// switch asks for. Both are cleared only when a pass starts. Any thread; read without a lock.
// Whether a pass holds the engine and whether another was asked for meanwhile
// are kept under `lock`, held only for a few loads and stores.
#include <atomic>
#include <mutex>

namespace larkspin::enrichment::engine {

struct EngineFlags {
    std::atomic<bool> user_stop{false};
    std::atomic<bool> abort{false};
    std::mutex lock;
    bool running = false;          // under lock
    bool rerun_requested = false;  // under lock
};

// The one state of the process.
EngineFlags& engine_flags() noexcept;

}  // namespace larkspin::enrichment::engine
