/*
 * Settles one bridge call at most once, from facts that arrive on different threads. Each entry
 * point works under mutex_, and the one that sets settled_ owns the outcome. It passes that to
 * deliver_ after unlocking, so the callback may enter this object again without a deadlock.
 */
#include "platform/bridge/call_state.hpp"

#include "platform/bridge/http_rules.hpp"

namespace larkspin::bridge::detail {

void CallState::answer(Outcome outcome) {
    {
        std::lock_guard lock(mutex_);
        if (settled_) return;
        settled_ = true;
    }
    deliver_(std::move(outcome));
}

void CallState::handle_released() {
    std::optional<Outcome> verdict;
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        verdict = claim_locked();
    }
    deliver(std::move(verdict));
}

void CallState::dispatched(Dispatch dispatch) {
    std::optional<Outcome> verdict;
    {
        std::lock_guard lock(mutex_);
        if (!dispatch_) dispatch_ = dispatch;
        verdict = claim_locked();
    }
    deliver(std::move(verdict));
}

std::optional<Outcome> CallState::claim_locked() {
    if (settled_ || !dispatch_) return std::nullopt;
    std::optional<Outcome> verdict;
    // A Known command whose handle is still held matches neither case: verdict stays empty and
    // settled_ false, so a later answer can win.
    if (*dispatch_ == Dispatch::Unknown)
        verdict = Outcome{404, json_string("Command " + name_ + " not found"), false};
    else if (*dispatch_ == Dispatch::NotRun || released_)
        verdict = Outcome{500, json_string("command " + name_ + " was dropped without an answer"), false};
    if (verdict) settled_ = true;
    return verdict;
}

void CallState::deliver(std::optional<Outcome> outcome) {
    if (outcome) deliver_(std::move(*outcome));
}

}  // namespace larkspin::bridge::detail
