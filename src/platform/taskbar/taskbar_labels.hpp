#pragma once
// The four tooltip texts of the main window's taskbar buttons (previous, play,
// pause, next). The desktop has no thumbnail toolbar here, so this layer keeps
// the texts and hands the wake-up of the toolbar's thread to a callable that the
// toolbar supplies when it is created.
#include <functional>
#include <mutex>
#include <string>

#include <tl/expected.hpp>

namespace larkspin::taskbar {

struct ButtonTexts {
    std::string previous;
    std::string play;
    std::string pause;
    std::string next;
    friend bool operator==(const ButtonTexts&, const ButtonTexts&) = default;
};

// The buttons' tooltips until the interface sends its own texts.
ButtonTexts default_button_labels();

// Managed state of the taskbar buttons. Any thread may replace the texts; the
// toolbar's thread reads them when it is woken.
class TaskbarLabels {
public:
    // Tells the toolbar's thread to take the texts again without waiting for it;
    // fails with the system's text when the toolbar is gone.
    using Wake = std::function<tl::expected<void, std::string>()>;

    explicit TaskbarLabels(Wake wake);

    // Swaps in the new texts, then wakes the toolbar. The lock is released before
    // the wake-up, so the toolbar's thread never waits on the caller.
    tl::expected<void, std::string> replace(std::string previous, std::string play, std::string pause,
                                            std::string next);

    ButtonTexts texts() const;

private:
    mutable std::mutex mutex_;
    ButtonTexts texts_;
    Wake wake_;
};

}  // namespace larkspin::taskbar
