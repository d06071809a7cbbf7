#pragma once
// The device's identifier, derived from its name so that nothing has to be
// stored: the same name gives the same device to renderers across restarts and
// program runs, and a new name makes a new device.
#include <string>
#include <string_view>

namespace larkspin::dlna {

// The name-based (version 5, SHA-1) UUID of `server_name`'s UTF-8 bytes in the
// URL namespace, hyphenated, lower-case hexadecimal, without a "uuid:" prefix.
// Pure.
std::string device_uuid(std::string_view server_name);

}  // namespace larkspin::dlna
