#pragma once
// The two process-wide switches of uploads: one survey or upload sweep at a
// time, and the request that the running one stop at its next check.
#include <optional>
#include <utility>

namespace larkspin::remote_library::upload {

// Cancel requested: read before every track and every chunk.
bool cancel_requested() noexcept;
// Asks the running survey or sweep to stop (the cancel command, the task's hook).
void request_cancel() noexcept;
// The upload task's cancel hook: the same request in one swap; answers whether a
// stop had been asked already.
bool upload_cancel_hook() noexcept;

// Holds the sweep switch for one survey or sweep; clears both switches however
// it ends. Made only once `try_enter` succeeded.
class SweepRun {
public:
    // Takes the switch and clears the cancel request; false (and nothing
    // changed) while another survey or sweep holds it.
    static bool try_enter() noexcept;
    // try_enter with its hold; none while another survey or sweep holds the
    // switch. A survey or sweep asked for takes the switch at its request, so a
    // cancel before a thread gets to it reaches it.
    static std::optional<SweepRun> enter() noexcept;

    SweepRun() = default;
    SweepRun(SweepRun&& other) noexcept : held_(std::exchange(other.held_, false)) {}
    SweepRun& operator=(SweepRun&&) = delete;
    SweepRun(const SweepRun&) = delete;
    SweepRun& operator=(const SweepRun&) = delete;
    ~SweepRun();

private:
    bool held_ = true;
};

}  // namespace larkspin::remote_library::upload
