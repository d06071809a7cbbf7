#pragma once
// Blocking message boxes. This build has no desktop dialog: a box is written to
// the log and to standard error, and where it offers choices the answer is read
// from an environment variable that the box names (a launcher or a test sets it).
// No answer means the box was closed without a choice. Any thread; blocks the
// caller until answered.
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
    // The environment variable that answers the box where no dialog can be shown.
    std::string answer_variable;
};

// The label of the button chosen, or none when the box was closed without one.
std::optional<std::string> show(const MessageBox& box);

}  // namespace larkspin::message_box
