/*
 * Chooses who answers a message box and returns the label of the chosen button. show() logs the
 * box, then tries the environment variable, the desktop dialog and the terminal in that order, and
 * returns none when nobody can be asked. Standard error receives the box on each of these paths,
 * from write_to_stderr or from the terminal question itself.
 */
#include "platform/dialogs/message_box.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "core/logging/log.hpp"
#include "platform/dialogs/desktop_dialog.hpp"
#include "platform/dialogs/terminal_question.hpp"

namespace larkspin::message_box {

namespace {

constexpr std::string_view kMessageBoxLogTarget = "larkspin::platform::message_box";

log::Level log_level(Level level) {
    switch (level) {
        case Level::Info: return log::Level::Info;
        case Level::Warning: return log::Level::Warn;
        case Level::Error: return log::Level::Error;
    }
    return log::Level::Info;
}

std::string button_list(const MessageBox& box) {
    // Matches the single button that a box without custom buttons gets.
    if (box.buttons.empty()) return "OK";
    std::string out;
    for (const auto& b : box.buttons) {
        if (!out.empty()) out += " | ";
        out += b.label;
    }
    return out;
}

// A variable that is set but empty still counts as an answer, because the pointer is not null. The
// text belongs to the environment and is not to be freed.
const char* answer_from_environment(std::string_view variable) {
    if (variable.empty()) return nullptr;
    return std::getenv(std::string(variable).c_str());
}

// Standard error keeps what was shown, for a launch from a terminal and its logs.
void write_to_stderr(const MessageBox& box) {
    std::fprintf(stderr, "\n== %s ==\n%s\n[%s]\n", box.title.c_str(), box.body.c_str(), button_list(box).c_str());
}

void log_box(const MessageBox& box) {
    log::write(log_level(box.level), kMessageBoxLogTarget, "message box",
               {{"title", box.title}, {"body", box.body}, {"buttons", button_list(box)}});
}

// The box as the log and standard error carry it, answered by its variable.
std::optional<std::string> answer_by_variable(const MessageBox& box, std::string_view answer) {
    write_to_stderr(box);
    for (const auto& b : box.buttons) {
        // The variable is compared with the key, exactly, while the caller gets the label: a
        // button {"Quit now", "quit"} is chosen by "quit" and returns "Quit now".
        if (b.answer_key == answer) {
            std::fprintf(stderr, "-> %s\n", b.label.c_str());
            return b.label;
        }
    }
    // An unknown answer closes the box without a choice; it does not fall back to the display or
    // the terminal, so an unattended run cannot block here.
    log::warn(kMessageBoxLogTarget, "message box answer not among its buttons", {{"answer", std::string(answer)}});
    return std::nullopt;
}

}  // namespace

bool someone_can_answer(std::string_view answer_variable) {
    return answer_from_environment(answer_variable) || desktop::display_named() || ::isatty(STDIN_FILENO) == 1;
}

std::optional<std::string> show(const MessageBox& box) {
    log_box(box);
    // A box without custom buttons has nothing to choose, so its variable is passed over and the
    // box goes on to the display or the terminal.
    if (const char* answer = answer_from_environment(box.answer_variable); answer && !box.buttons.empty())
        return answer_by_variable(box, answer);
    if (desktop::display_named()) {
        // Written before the dialog blocks, so the text is there while the box still waits.
        write_to_stderr(box);
        // An Answer without a label means the user closed the dialog, which is final; only a
        // missing Answer moves on to the terminal.
        if (auto shown = desktop::show(box)) return std::move(shown->label);
        log::warn(kMessageBoxLogTarget, "the display could not be opened; the message box goes elsewhere");
        if (::isatty(STDIN_FILENO) == 1) return terminal::ask(box, stdin, stderr);
        return std::nullopt;
    }
    // ask() writes the box to standard error itself, so write_to_stderr is not called on this
    // path.
    if (::isatty(STDIN_FILENO) == 1) return terminal::ask(box, stdin, stderr);
    write_to_stderr(box);
    return std::nullopt;
}

}  // namespace larkspin::message_box
