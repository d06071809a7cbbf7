#pragma once
// A sequence lock: the counter that lets readers copy a group of atomics as one
// while a writer may change them. A writer makes the count odd for the length of
// its update; a reader copies the group between two reads of the count and tries
// again when the count was odd or moved. Readers never block a writer and never
// keep a half-written group; writers must be serialised by the caller (a mutex).
//
// Every guarded field is itself an atomic read and written relaxed, so a reader
// that races a writer reads stale values (and retries), never torn ones.
#include <atomic>
#include <cstdint>
#include <thread>

namespace larkspin::audio {

class SequenceLock {
public:
    // Writer, serialised by the caller. Stores made between the two calls are
    // seen by readers all together or not at all.
    void write_begin() noexcept {
        seq_.store(seq_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
    }
    void write_end() noexcept { seq_.store(seq_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

    // Reader: `copy` loads the guarded fields (relaxed) into a plain value and is
    // called again until it ran without a writer in between. Spins only while a
    // writer is inside its update (a few stores), yielding after a while.
    template <class Copy>
    auto read(Copy&& copy) const noexcept {
        for (unsigned attempt = 0;; ++attempt) {
            const std::uint64_t before = seq_.load(std::memory_order_acquire);
            if ((before & 1U) == 0) {
                auto value = copy();
                std::atomic_thread_fence(std::memory_order_acquire);
                if (seq_.load(std::memory_order_relaxed) == before) return value;
            }
            if (attempt >= kSpinsBeforeYield) std::this_thread::yield();
        }
    }

    // Completed updates so far.
    std::uint64_t updates() const noexcept { return seq_.load(std::memory_order_acquire) / 2; }

private:
    static constexpr unsigned kSpinsBeforeYield = 64;
    std::atomic<std::uint64_t> seq_{0};
};

// Holds a sequence lock's write side for one scope.
class SequenceWrite {
public:
    explicit SequenceWrite(SequenceLock& lock) noexcept : lock_(lock) { lock_.write_begin(); }
    ~SequenceWrite() { lock_.write_end(); }
    SequenceWrite(const SequenceWrite&) = delete;
    SequenceWrite& operator=(const SequenceWrite&) = delete;

private:
    SequenceLock& lock_;
};

}  // namespace larkspin::audio
