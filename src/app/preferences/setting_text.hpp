#pragma once
// Strict readers of numbers stored as setting texts. A text that does not fit
// counts as unusable (nothing) and the caller takes its default; nothing here
// trims, guesses or logs.
#include <cstdint>
#include <optional>
#include <string_view>

namespace larkspin::setting_text {

// A decimal integer: an optional single "+" (or "-" for a signed type), then ASCII
// digits only, within the type's range. A lone sign, an empty text, a point, white
// space or any other character make it unusable.
std::optional<std::int64_t> parse_i64(std::string_view text) noexcept;
std::optional<std::int32_t> parse_i32(std::string_view text) noexcept;
std::optional<std::uint32_t> parse_u32(std::string_view text) noexcept;

// A decimal floating-point number: optional sign, digits with an optional point
// (".5" and "5." included), optional exponent; also "inf", "infinity" and "nan" in
// any letter case. No white space, no hexadecimal form. Out-of-range magnitudes
// round to infinity or zero as the type does. The caller decides what a
// non-finite value means.
std::optional<float> parse_f32(std::string_view text);
std::optional<double> parse_f64(std::string_view text);

}  // namespace larkspin::setting_text
