#pragma once
// Blocking message boxes, asked of whoever can answer:
//   - a variable of the environment that the box names, when it is set (how a
//     launcher or a test answers without anyone present);
//   - on a desktop (DISPLAY or WAYLAND_DISPLAY), a modal GTK message dialog;
//   - with no display but a terminal on standard input, the question in the
//     terminal, answered by the number or the label of a button;
//   - otherwise nobody: the box goes to the log and to standard error, and it
//     counts as closed without a choice.
// Any thread; blocks the caller until answered. GTK stays inside this module.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace larkspin::message_box {

enum class Level : std::uint8_t { Info, Warning, Error };

struct Button {
    std::string label;       // as shown
    std::string answer_key;  // how the answer variable names this button
};

struct MessageBox {
    Level level = Level::Info;
    std::string title;
    std::string body;
    // Custom buttons in order; none means a single OK button.
    std::vector<Button> buttons;
    // The environment variable that answers the box where nobody is asked.
    std::string answer_variable;
};

// The label of the button chosen, or none when the box was closed without one.
std::optional<std::string> show(const MessageBox& box);

// Whether a box with this answer variable would reach someone who can answer:
// the variable is set, a display is named, or standard input is a terminal.
// Cheap: opens no display.
bool someone_can_answer(std::string_view answer_variable);

}  // namespace larkspin::message_box
