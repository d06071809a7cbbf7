#include "platform/web_windows/bridge_script.hpp"

#include "core/wire/codec.hpp"

namespace larkspin::web_windows {

std::string bridge_script(std::string_view bridge_origin, std::string_view token, std::string_view window_label) {
    // Written as JSON strings, so no value can end the literal it sits in.
    return "Object.defineProperty(window, \"larkspinBridge\", {value: Object.freeze({origin: " +
           wire::to_json(bridge_origin) + ", token: " + wire::to_json(token) + ", window: " +
           wire::to_json(window_label) + "}), writable: false, configurable: false});";
}

}  // namespace larkspin::web_windows
