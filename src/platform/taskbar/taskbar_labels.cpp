/*
 * Keeps the button texts under a mutex and wakes their reader after a swap; texts() hands out a
 * copy, so no caller holds the lock while using them.
 */
#include "platform/taskbar/taskbar_labels.hpp"

#include <utility>

namespace larkspin::taskbar {

ButtonTexts default_button_labels() { return ButtonTexts{"Previous", "Play", "Pause", "Next"}; }

TaskbarLabels::TaskbarLabels(Wake wake) : texts_(default_button_labels()), wake_(std::move(wake)) {}

tl::expected<void, std::string> TaskbarLabels::replace(std::string previous, std::string play, std::string pause,
                                                       std::string next) {
    {
        std::lock_guard lock(mutex_);
        texts_ = ButtonTexts{std::move(previous), std::move(play), std::move(pause), std::move(next)};
    }
    // With no callable the new texts stay stored, though the caller gets an error.
    if (!wake_) return tl::unexpected(std::string("the taskbar buttons have no window"));
    return wake_();
}

ButtonTexts TaskbarLabels::texts() const {
    std::lock_guard lock(mutex_);
    return texts_;
}

}  // namespace larkspin::taskbar
