#pragma once
// Real-time scheduling for the exclusive output thread: ask for a FIFO class,
// else the highest nice level allowed; the thread runs either way.
#include <string>

namespace larkspin::exclusive {

struct RealtimeGrant {
    bool registered = false;   // FIFO scheduling granted
    int priority = 0;          // the FIFO priority when registered
    bool raised = false;       // the fallback raised the thread's priority
    std::string refusal;       // why FIFO was refused
};

// Applies to the calling thread.
RealtimeGrant raise_thread_priority() noexcept;

// Returns the calling thread to normal scheduling; an error text on failure.
std::string release_thread_priority(const RealtimeGrant& grant) noexcept;

}  // namespace larkspin::exclusive
