#pragma once
// The network library's own threads, made on first use and joined when the
// process ends:
// - two "ls-netlib" threads for its background work (the checks that follow a
//   reload or a refusal);
// - a pool of "ls-net-call" threads for the transports' blocking calls. A call
//   whose caller stopped waiting at its time limit keeps its thread until the
//   transport gives up on its own, so the pool grows (up to a bound) instead of
//   letting one silent server hold every thread; idle threads end after a while.
// No transport call ever runs on an "ls-netlib" thread.
#include <functional>

namespace larkspin::netlib::runtime {

// Queues `task` for an "ls-netlib" thread; never waits. A task that throws is
// logged and dropped.
void spawn(std::function<void()> task);

// Runs `call` on an "ls-net-call" thread; never waits. `call` must own (or hold
// shared references to) everything it touches: its caller may be gone when it ends.
void run_call(std::function<void()> call);

}  // namespace larkspin::netlib::runtime
