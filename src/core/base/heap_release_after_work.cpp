/*
 * One mutex guards the due flag, the deadline, the stop flag and the count, and one condition
 * variable carries both notes and the stop request to the worker. note_work() sets the deadline;
 * run() sleeps until it passes, clears the flag and calls the callback with the mutex released, so
 * notes can still come in meanwhile.
 */
#include "core/base/heap_release_after_work.hpp"

#include <utility>

#include "core/base/clock.hpp"
#include "core/base/named_thread.hpp"

namespace larkspin::base {
namespace {

constexpr std::string_view kThreadName = "larkspin-heap";

}  // namespace

HeapReleaseAfterWork::HeapReleaseAfterWork(std::chrono::milliseconds delay, std::function<void()> release)
    : delay_(delay), release_(std::move(release)) {
    thread_ = spawn_named(kThreadName, [this] { run(); });
}

HeapReleaseAfterWork::~HeapReleaseAfterWork() { stop(); }

void HeapReleaseAfterWork::note_work() noexcept {
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        first = !due_;
        // Set on the first note only, so later ones cannot push the deadline back: with a delay of
        // 1000 ms, notes at 5000 and 5900 leave it at 6000.
        if (first) due_at_ms_ = clock::monotonic_ms() + delay_.count();
        due_ = true;
    }
    if (first) wake_.notify_one();
}

std::uint64_t HeapReleaseAfterWork::releases() const noexcept {
    std::lock_guard lock(mutex_);
    return releases_;
}

void HeapReleaseAfterWork::stop() noexcept {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void HeapReleaseAfterWork::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return due_ || stopping_; });
        if (stopping_) return;
        while (!stopping_ && clock::monotonic_ms() < due_at_ms_) clock::wait_until_monotonic(wake_, lock, due_at_ms_);
        if (stopping_) return;
        // Work noted while the release runs asks for the next one.
        due_ = false;
        lock.unlock();
        release_();
        lock.lock();
        ++releases_;
    }
}

}  // namespace larkspin::base
