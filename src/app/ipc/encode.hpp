#pragma once
// How a command's outcome becomes the answer of its call: the value as compact
// JSON text, a failure as a JSON error value.
#include <string>
#include <string_view>

#include "app/base/error.hpp"
#include "core/wire/wire.hpp"

namespace larkspin::ipc {

// The JSON text of a command's value. Records, lists, optionals and numbers follow
// the record layer's rules (non-finite floats become null).
template <class T>
std::string encode_value(const T& value) {
    return wire::to_json(value);
}

// A text as a JSON string.
std::string json_string(std::string_view text);

// The error value of a failed command: the coded variant becomes
// {"kind":...,"message":...,"params":{...}} (params sorted by key, a repeated key
// keeping its last value); every other error becomes its display text as a JSON
// string.
std::string command_error_value(const AppError& error);

}  // namespace larkspin::ipc
