#pragma once
// The device's identity: the name-based (version 5, SHA-1) UUID of the server
// name in the URL namespace. Nothing is stored: the same name gives the same
// device across restarts, and a new name makes renderers see a new device.
#include <string>
#include <string_view>

namespace larkspin::dlna {

// Lower-case hyphenated, 36 characters, without "uuid:".
std::string device_uuid(std::string_view server_name);

}  // namespace larkspin::dlna
