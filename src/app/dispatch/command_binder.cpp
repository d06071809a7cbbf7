// The parts of declaring a command's arguments and binding a call's that do not
// depend on a parameter's type, written once for every command.
#include <fmt/format.h>

#include "app/dispatch/command_builder.hpp"

namespace larkspin::dispatch::detail {

// The type is kept as a label function, not as text, so declaring an argument does not build its
// label.
void append_argument(std::vector<ArgumentSpec>& arguments, std::string_view key, TypeLabel type) {
    arguments.push_back(ArgumentSpec{std::string(key), type});
}

// A bytes payload has no keys to look up, so it fails even an optional argument.
bool Binder::find_text(std::string_view key, bool optional, std::optional<std::string_view>& text) {
    if (std::holds_alternative<framework::RawBody>(call_.payload)) {
        return fail(key, fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                     command_, key));
    }
    // Split on first use and kept, result or error, so later arguments do not parse the payload
    // again.
    if (!split_) split_.emplace(wire::split_arguments(std::get<std::string>(call_.payload)));
    if (!*split_) return fail(key, split_->error());
    text = (*split_)->find(key);
    // An optional argument that is absent succeeds with `text` empty, which bind_into turns into
    // an empty optional.
    if (text || optional) return true;
    return fail(key, fmt::format("command {} missing required key {}", command_, key));
}

bool Binder::missing_state(std::string_view name) {
    failure_ = fmt::format("state `{}` needed by command `{}` has not been registered with the application", name,
                           command_);
    return false;
}

// Returns false on every path, so callers can record the reason and leave in one statement.
bool Binder::fail(std::string_view key, std::string_view why) {
    failure_ = fmt::format("invalid args `{}` for command `{}`: {}", key, command_, why);
    return false;
}

}  // namespace larkspin::dispatch::detail
