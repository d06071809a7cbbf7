/*
 * Writes texts and command errors as JSON: a coded error becomes an object, and other errors pass
 * through json_string as a plain string.
 */
#include "app/ipc/encode.hpp"

#include <map>

namespace larkspin::ipc {

std::string json_string(std::string_view text) { return wire::to_json(std::string(text)); }

std::string command_result_to_response(const AppError& error) {
    const auto* shown = error.as<AppError::Shown>();
    if (shown == nullptr) return json_string(error.to_string());

    // Later pairs replace earlier ones with the same key; the map keeps byte order.
    std::map<std::string, std::string> params;
    for (const auto& [key, value] : shown->params) params[std::string(key)] = value;

    wire::JsonWriter w;
    w.begin_object();
    w.key("kind");
    w.string(error_code_key(shown->kind));
    w.key("message");
    w.string(shown->message);
    w.key("params");
    // The inner object is opened before the loop, so an error without params still carries the
    // member, as an empty object.
    w.begin_object();
    for (const auto& [key, value] : params) {
        w.key(key);
        w.string(value);
    }
    w.end_object();
    w.end_object();
    return w.take();
}

}  // namespace larkspin::ipc
