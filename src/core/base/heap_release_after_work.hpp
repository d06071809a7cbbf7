#pragma once
// Handing the free heap back after work that has no end of its own, such as a
// run of command calls: each piece of work notes itself when it ends, and the
// free heap is released once, `delay` after the first note since the last
// release. A steady stream of work costs one release per `delay`, and what a
// burst left free goes back at most `delay` after its last piece.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "core/base/free_heap.hpp"

namespace larkspin::base {

// The constructor starts the one thread that waits and releases
// ("larkspin-heap"); stop() or the destructor stops and joins it. Delays are
// counted on the program's clock (clock.hpp), so a test clock moves them.
class HeapReleaseAfterWork {
public:
    // `release` is what runs when a release is due: release_free_heap for the
    // program. Throws std::system_error when the thread cannot start.
    explicit HeapReleaseAfterWork(std::chrono::milliseconds delay, std::function<void()> release = release_free_heap);
    ~HeapReleaseAfterWork();
    HeapReleaseAfterWork(const HeapReleaseAfterWork&) = delete;
    HeapReleaseAfterWork& operator=(const HeapReleaseAfterWork&) = delete;

    // Any thread; takes a short lock and never waits for a release. Only the
    // first note after a release wakes the thread.
    void note_work() noexcept;

    // Releases that have run so far.
    std::uint64_t releases() const noexcept;

    // Stops and joins the thread; a release that is due is dropped. A second
    // call returns at once.
    void stop() noexcept;

private:
    void run();

    const std::chrono::milliseconds delay_;
    const std::function<void()> release_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool due_ = false;  // work noted since the last release
    std::int64_t due_at_ms_ = 0;  // on clock::monotonic_ms(), once due_
    bool stopping_ = false;
    std::uint64_t releases_ = 0;
    std::thread thread_;
};

}  // namespace larkspin::base
