#pragma once
// A wake-up that a real-time thread may ring: a counter and a Linux futex on it.
// The decoder waits on one while the ring is full or draining; the output
// callback rings it when it has taken what the decoder waits for, and the
// command channel rings it when a command arrives.
//
// Why a futex and not std::atomic::wait or a condition variable: ring() must be
// safe in the audio callback (no lock, no allocation), and the waiter needs a
// time-out, which std::atomic::wait lacks. ring() is two atomic operations and
// makes a system call (FUTEX_WAKE) only while a waiter is asleep; an eventfd
// would cost a write() on every ring.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace larkspin::audio {

// Shared by reference count between its waiter and its ringers.
class Doorbell {
public:
    Doorbell() = default;
    Doorbell(const Doorbell&) = delete;
    Doorbell& operator=(const Doorbell&) = delete;

    // The count before the waiter checks its condition: a ring after this call
    // ends the wait that passes the ticket.
    std::uint32_t ticket() const noexcept { return count_.load(std::memory_order_seq_cst); }

    // Any thread, the audio callback included: wait-free, never allocates, and
    // enters the kernel only to wake a sleeping waiter.
    void ring() noexcept;

    // Blocks until a ring after `ticket` or `timeout`; true when rung. Spurious
    // returns are possible: the caller checks its condition again.
    bool wait_for(std::uint32_t ticket, std::chrono::nanoseconds timeout) noexcept;

private:
    std::atomic<std::uint32_t> count_{0};
    std::atomic<std::uint32_t> sleepers_{0};
};

}  // namespace larkspin::audio
