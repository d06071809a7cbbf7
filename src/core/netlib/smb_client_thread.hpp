#pragma once
// The one thread on which every call into libsmbclient runs, for every source.
// The library keeps process-wide state that it does not guard (its loaded
// configuration, its talloc stack frames, which this build cannot make
// per-thread): two calls at once on two threads abort inside it. Queuing the
// calls for one thread keeps that rule, and unlike a lock that the callers
// hand on to one another, the next call starts the moment the last one
// returns: no sleeping caller has to be woken between two requests.
#include <functional>

namespace larkspin::netlib::smb {

// Runs `job` on the client thread, after the jobs queued before it, and waits
// for it; at once when called from the client thread itself (a job that needs
// another call). What `job` throws is thrown here. Once the thread has ended
// (the process exits), jobs run on their caller's thread, one at a time.
void run_on_client_thread(const std::function<void()>& job);

// Runs `cleanup` once the client thread has been stopped and joined at exit, for
// what its jobs read and must therefore outlive it (the static objects of the
// exit go while it may still run). Not run when registered after that.
void at_client_thread_end(std::function<void()> cleanup);

}  // namespace larkspin::netlib::smb
