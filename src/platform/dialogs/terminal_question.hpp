#pragma once
// The terminal form of a message box, for a session without a display: the
// title, the text and the numbered buttons are written to `out`, and a line read
// from `in` chooses a button by its number or its exact label. A box without
// custom buttons is only written. Blocks the caller on `in`.
#include <cstdio>
#include <optional>
#include <string>

#include "platform/dialogs/message_box.hpp"

namespace larkspin::message_box::terminal {

// The chosen label; none when the box has no custom buttons or `in` ends first.
std::optional<std::string> ask(const MessageBox& box, std::FILE* in, std::FILE* out);

}  // namespace larkspin::message_box::terminal
