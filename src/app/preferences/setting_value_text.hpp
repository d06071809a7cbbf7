#pragma once
// The text forms in which setters store values, chosen so that the strict readers
// of setting_text.hpp and read_bool_setting read them back unchanged.
#include <cstdint>
#include <string>
#include <string_view>

namespace larkspin::preferences {

// "true" or "false".
constexpr std::string_view bool_text(bool value) noexcept { return value ? "true" : "false"; }

// Plain decimal, a leading "-" when negative.
std::string int_text(std::int64_t value);

// The shortest plain decimal text (no exponent, no ".0" on whole numbers) that
// reads back as the same float. For finite values only.
std::string float_text(float value);

}  // namespace larkspin::preferences
