#pragma once
// A play queue that runs beside the library queue (the podcast-episode queue, the
// queue of files opened from outside the library, the companion server's queue).
// Only its presence is needed so far: none of those queues can be installed in this
// program yet, so a session is never active.
namespace larkspin::queue {

// Any thread; the state is immutable.
class DetachedSession {
public:
    // True while a queue is installed.
    bool is_active() const noexcept { return false; }
};

}  // namespace larkspin::queue
