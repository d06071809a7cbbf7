#pragma once
// A rating written as a number, on the 0 to 255 popularimeter scale.
#include <cstdint>
#include <optional>
#include <string_view>

namespace larkspin::scanner::extract {

// An unsigned 16-bit decimal number (optional "+"): 0 gives none; 1 to 5 are
// stars (times 51); 6 and above are a percentage, capped at 100, rounded to the
// nearest step of 255 (50 gives 128). Text that does not parse gives none.
std::optional<std::uint8_t> rating_from_number(std::string_view text);

}  // namespace larkspin::scanner::extract
