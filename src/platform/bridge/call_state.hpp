#pragma once
// The single answer of one bridge call. Its facts arrive on different threads and
// in any order: the reply handle's answer, the dispatcher's word on the name, and
// the release of the last copy of the reply handle. The answer must not depend on
// that order, so each fact is recorded, and the answer claimed, under one lock.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace larkspin::bridge::detail {

// The outcome of one call, as the session answers it.
struct Outcome {
    unsigned status = 200;
    std::string body;  // JSON text
    bool command_error = false;
};

// What the dispatcher said of the call's name.
enum class Dispatch {
    Known,    // a handler took the call: it answers, or drops the handle
    Unknown,  // no such command: "Command <name> not found"
    NotRun,   // the main loop dropped the job unrun (it was stopping)
};

// Shared by the session, the main-loop job and the reply handle; every member may
// be called from any thread. `deliver` runs once, outside the lock, on the thread
// whose fact decided the call.
//
// An answer wins when it comes first. Otherwise the dispatcher's word decides: an
// unknown name is "not found" however early or late the handle goes; a known
// name whose handle is gone unanswered, or a job that never ran, is "dropped
// without an answer". A released handle alone decides nothing.
class CallState {
public:
    using Deliver = std::function<void(Outcome)>;

    CallState(std::string name, Deliver deliver) : name_(std::move(name)), deliver_(std::move(deliver)) {}
    CallState(const CallState&) = delete;
    CallState& operator=(const CallState&) = delete;

    // The reply handle answered.
    void answer(Outcome outcome);
    // The last copy of the reply handle went away.
    void handle_released();
    // The dispatcher's word; the first one counts.
    void dispatched(Dispatch dispatch);

private:
    // Records nothing; claims the verdict the facts so far give, once. Under mutex_.
    std::optional<Outcome> claim_locked();
    void deliver(std::optional<Outcome> outcome);

    const std::string name_;
    const Deliver deliver_;
    std::mutex mutex_;
    bool settled_ = false;               // under mutex_
    bool released_ = false;              // under mutex_
    std::optional<Dispatch> dispatch_;   // under mutex_
};

// Reports the dispatcher's word when the last copy goes: the job's result when it
// ran, NotRun when the job was destroyed unrun. Held by the main-loop job, so the
// word always comes, and only after the job has let go of the call.
class DispatchReport {
public:
    explicit DispatchReport(std::shared_ptr<CallState> state) : state_(std::move(state)) {}
    DispatchReport(const DispatchReport&) = delete;
    DispatchReport& operator=(const DispatchReport&) = delete;
    ~DispatchReport() { state_->dispatched(dispatch_); }

    void set(Dispatch dispatch) { dispatch_ = dispatch; }  // the job's thread, before it lets go
    CallState& state() { return *state_; }

private:
    std::shared_ptr<CallState> state_;
    Dispatch dispatch_ = Dispatch::NotRun;
};

// Lives inside the reply handle's sink; its end is the handle's end.
class ReleaseWatch {
public:
    explicit ReleaseWatch(std::shared_ptr<CallState> state) : state_(std::move(state)) {}
    ReleaseWatch(const ReleaseWatch&) = delete;
    ReleaseWatch& operator=(const ReleaseWatch&) = delete;
    ~ReleaseWatch() { state_->handle_released(); }

    CallState& state() { return *state_; }

private:
    std::shared_ptr<CallState> state_;
};

}  // namespace larkspin::bridge::detail
