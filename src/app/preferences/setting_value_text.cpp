#include "app/preferences/setting_value_text.hpp"

#include <array>
#include <charconv>

namespace larkspin::preferences {

std::string int_text(std::int64_t value) { return std::to_string(value); }

std::string float_text(float value) {
    // Fixed notation without a precision is the shortest round-trip form; the
    // largest float needs 39 digits before the point.
    std::array<char, 64> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    if (ec != std::errc{}) return "0";
    return std::string(buffer.data(), end);
}

}  // namespace larkspin::preferences
