/*
 * Asks a message box's question over two C streams. ask() writes the box once, then prompts and
 * reads lines until chosen() matches one to a button or the input ends.
 */
#include "platform/dialogs/terminal_question.hpp"

#include <cstdlib>
#include <memory>

namespace larkspin::message_box::terminal {

namespace {

void write_box(const MessageBox& box, std::FILE* out) {
    std::fprintf(out, "\n== %s ==\n%s\n", box.title.c_str(), box.body.c_str());
    // With no custom buttons the loop below writes nothing, and ask() returns without reading.
    if (box.buttons.empty()) std::fputs("[OK]\n", out);
    for (std::size_t i = 0; i < box.buttons.size(); ++i)
        std::fprintf(out, "  %zu) %s\n", i + 1, box.buttons[i].label.c_str());
    std::fflush(out);
}

// One line without its line ending; none at the end of the input.
std::optional<std::string> read_line(std::FILE* in) {
    char* raw = nullptr;
    std::size_t capacity = 0;
    const ssize_t length = ::getline(&raw, &capacity, in);
    // getline may have allocated the buffer even when it fails, so it is owned before the length
    // is checked.
    const std::unique_ptr<char, decltype(&std::free)> owned(raw, &std::free);
    // Negative at the end of the input and on a read error alike. A last line without a line
    // ending still has a length and counts as a reply.
    if (length < 0) return std::nullopt;
    std::string line(raw, static_cast<std::size_t>(length));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
    while (!line.empty() && line.front() == ' ') line.erase(0, 1);
    return line;
}

// The button a reply names: its number (from 1) or its label, letter for letter.
const Button* chosen(const MessageBox& box, const std::string& reply) {
    for (std::size_t i = 0; i < box.buttons.size(); ++i) {
        // The first button that matches wins, by label or number: with labels "2" and "Yes", the
        // reply "2" picks the first button, by its label.
        if (reply == box.buttons[i].label || reply == std::to_string(i + 1)) return &box.buttons[i];
    }
    return nullptr;
}

}  // namespace

std::optional<std::string> ask(const MessageBox& box, std::FILE* in, std::FILE* out) {
    write_box(box, out);
    if (box.buttons.empty()) return std::nullopt;
    for (;;) {
        std::fprintf(out, "Choose 1-%zu: ", box.buttons.size());
        // The prompt has no line ending, so a buffered stream might hold it back while the read
        // waits.
        std::fflush(out);
        const auto reply = read_line(in);
        if (!reply) {
            // Ends the prompt's line, so later output starts on its own.
            std::fputc('\n', out);
            return std::nullopt;
        }
        // A reply that names no button brings the prompt again, without the box's text.
        if (const Button* button = chosen(box, *reply)) return button->label;
    }
}

}  // namespace larkspin::message_box::terminal
