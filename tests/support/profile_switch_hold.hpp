#pragma once
// Holds the profile slot on a thread of its own, as a profile switch under way
// would, until released: tests see what a save or an exit does meanwhile.
#include <future>
#include <optional>
#include <utility>

#include "app/state/app_state.hpp"

namespace larkspin::test {

class ProfileSwitchHold {
public:
    // Returns once the slot is held.
    explicit ProfileSwitchHold(AppState& state) {
        holder_ = std::async(std::launch::async, [this, &state] {
            auto taken = state.profile_slot().replace(std::nullopt, [this] {
                entered_.set_value();
                release_.get_future().wait();
            });
            state.profile_slot().replace(std::move(taken));
        });
        entered_.get_future().wait();
    }
    ProfileSwitchHold(const ProfileSwitchHold&) = delete;
    ProfileSwitchHold& operator=(const ProfileSwitchHold&) = delete;
    ~ProfileSwitchHold() { release(); }

    // Lets the switch finish (putting the profile back) and waits for it.
    void release() {
        if (released_) return;
        released_ = true;
        release_.set_value();
        holder_.get();
    }

private:
    std::promise<void> entered_;
    std::promise<void> release_;
    std::future<void> holder_;
    bool released_ = false;
};

}  // namespace larkspin::test
