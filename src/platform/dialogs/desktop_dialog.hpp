#pragma once
// The desktop form of a message box: a modal GTK 3 message dialog, run on the
// process's one GTK thread (platform/gtk_loop), which windows share.
#include <optional>
#include <string>

#include "platform/dialogs/message_box.hpp"

namespace larkspin::message_box::desktop {

// Whether the environment names a display (DISPLAY or WAYLAND_DISPLAY); says
// nothing of whether it can be opened.
bool display_named();

struct Answer {
    std::optional<std::string> label;  // none: closed without a custom button
};

// Shows the box on the display and waits for it to be answered. None when no
// display could be opened (then nothing was shown). Any thread.
std::optional<Answer> show(const MessageBox& box);

}  // namespace larkspin::message_box::desktop
