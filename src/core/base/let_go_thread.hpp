#pragma once
// A worker thread its owner does not wait for: when the owner lets it go, the
// thread is given a moment to finish what it was doing (so an orderly exit
// leaves no thread of ours behind), and is then left to end by itself. For a
// worker that talks to another program, whose stall must not hold its owner up.
// The body must own, or share ownership of, everything it touches: it may
// outlive its owner and anything the owner frees.
#include <chrono>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>

namespace larkspin::base {

class EndMark;

// How long the owner's end waits for a thread that is finishing.
inline constexpr std::chrono::milliseconds kLetGoGrace{500};

// Owned by one object; not for concurrent use.
class LetGoThread {
public:
    LetGoThread() = default;
    // Starts `body` on a thread named `full_name` (as spawn_named). Throws
    // std::system_error when the thread cannot be started.
    LetGoThread(std::string_view full_name, std::function<void()> body);
    LetGoThread(LetGoThread&&) noexcept = default;
    LetGoThread& operator=(LetGoThread&& other) noexcept;
    LetGoThread(const LetGoThread&) = delete;
    LetGoThread& operator=(const LetGoThread&) = delete;
    ~LetGoThread() { let_go(); }

    // Waits at most `grace` for the body to return (and to have dropped what it
    // captured): a thread that has is joined, one still busy is detached. On the
    // thread itself it detaches at once. Idempotent.
    void let_go(std::chrono::milliseconds grace = kLetGoGrace) noexcept;

private:
    // Shared by the owner and the thread: the thread marks it as its last act.
    std::shared_ptr<EndMark> ended_;
    std::thread thread_;
};

}  // namespace larkspin::base
