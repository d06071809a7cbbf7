#pragma once
// Waiting for the desktop openers the program started, so none stays a zombie:
// one thread ("larkspin-reaper") watches every such child through a process file
// descriptor and logs a child that failed. An opener may run for as long as the
// program it opened (a browser), so nobody ever blocks on one.
#include <sys/types.h>

#include <memory>
#include <string>

namespace larkspin::shell {

// Any thread. Owns its thread: started by the first adopt(), stopped and joined
// by stop(), which the program's orderly exit calls (and the destructor, for a
// process that never got there).
class ChildReaper {
public:
    // The process's one reaper.
    static ChildReaper& process();

    ChildReaper();
    ~ChildReaper();  // stop()
    ChildReaper(const ChildReaper&) = delete;
    ChildReaper& operator=(const ChildReaper&) = delete;

    // Takes over waiting for `pid`, a child of this process; `what` names it in
    // the log ("the desktop opener failed" with the target and the wait status).
    // A child that cannot be watched (no descriptor left) is logged and left to
    // the system. Never blocks on the child.
    void adopt(pid_t pid, std::string what);

    // Stops watching and joins the thread. Children still running are left alone
    // (the system takes them over when the program ends). Idempotent; a later
    // adopt() starts the thread again.
    void stop();

    // Children adopted and not reaped yet.
    std::size_t watched() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace larkspin::shell
