#pragma once

// Reading answers and event payloads in tests: a JSON text as a wire::Value, and parts
// of it read as typed values. A text or part of another shape fails the current test
// (with the text) instead of stopping the program.

#include "core/wire/codec.hpp"
#include "core/wire/value.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

namespace larkspin::test {

// The value of `text`; a text that is not JSON fails the test and reads as null.
inline wire::Value parse_json(std::string_view text)
{
    auto value = wire::Value::parse(text);
    if (!value) {
        ADD_FAILURE() << "not JSON (" << value.error() << "): " << text;
        return {};
    }
    return std::move(*value);
}

// The value of `text`, or null when it is not JSON (for answers that may be absent).
inline wire::Value parse_json_or_null(std::string_view text)
{
    auto value = wire::Value::parse(text);
    return value ? std::move(*value) : wire::Value();
}

// A value (or part of one) read as T, by the rules T has as a record field; a value of
// another shape fails the test and reads as T{}.
template <class T>
T as(const wire::Value& value)
{
    auto typed = wire::from_json<T>(value.dump());
    if (!typed) {
        ADD_FAILURE() << "cannot read " << value << ": " << typed.error();
        return T{};
    }
    return std::move(*typed);
}

// An object's member read as T, or `fallback` when there is no such member.
template <class T>
T member_or(const wire::Value& object, std::string_view key, T fallback)
{
    const wire::Value* member = object.find(key);
    return member != nullptr ? as<T>(*member) : std::move(fallback);
}

// Anything the codec writes (a list, a record...), as an untyped value.
template <class T>
wire::Value to_value(const T& typed)
{
    return parse_json(wire::to_json(typed));
}

} // namespace larkspin::test
