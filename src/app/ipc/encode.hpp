#pragma once
// How a command's outcome becomes the answer of its call: the value as compact
// JSON text, a failure as a JSON error value.
#include <string>
#include <string_view>
#include <utility>

#include "app/base/error.hpp"
#include "core/wire/wire.hpp"

namespace larkspin::ipc {

// The JSON text of a command's value. Records, lists, optionals and numbers follow
// the record layer's rules (non-finite floats become null).
template <class T>
std::string encode_value(const T& value) {
    return wire::to_json(value);
}

// An answer already written as JSON text is handed on, never copied: a
// whole-library listing is tens of megabytes. An empty text is null, as the
// record writer gives it.
inline std::string encode_value(wire::RawJson&& value) {
    if (value.text.empty()) return "null";
    return std::move(value.text);
}

// A text as a JSON string.
std::string json_string(std::string_view text);

// The error value of a failed command: the coded variant becomes
// {"kind":...,"message":...,"params":{...}} (params sorted by key, a repeated key
// keeping its last value); every other error becomes its display text as a JSON
// string.
std::string command_result_to_response(const AppError& error);

}  // namespace larkspin::ipc
