#include "platform/dialogs/message_box.hpp"

#include <cstdio>
#include <cstdlib>

#include "core/logging/log.hpp"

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
    if (box.buttons.empty()) return "OK";
    std::string out;
    for (const auto& b : box.buttons) {
        if (!out.empty()) out += " | ";
        out += b.label;
    }
    return out;
}

}  // namespace

std::optional<std::string> show(const MessageBox& box) {
    const std::string buttons = button_list(box);
    log::write(log_level(box.level), kMessageBoxLogTarget, "message box",
               {{"title", box.title}, {"body", box.body}, {"buttons", buttons}});
    std::fprintf(stderr, "\n== %s ==\n%s\n[%s]\n", box.title.c_str(), box.body.c_str(), buttons.c_str());

    if (box.buttons.empty() || box.answer_variable.empty()) return std::nullopt;
    const char* answer = std::getenv(box.answer_variable.c_str());
    if (!answer) return std::nullopt;
    for (const auto& b : box.buttons) {
        if (b.answer_key == answer) {
            std::fprintf(stderr, "-> %s\n", b.label.c_str());
            return b.label;
        }
    }
    log::warn(kMessageBoxLogTarget, "message box answer not among its buttons", {{"answer", std::string(answer)}});
    return std::nullopt;
}

}  // namespace larkspin::message_box
