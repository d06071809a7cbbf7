#pragma once
// Numbers the scan reads from tag texts: track and disc numbers and totals, and
// the year of a date.
#include <cstdint>
#include <optional>
#include <string_view>

namespace larkspin::scanner::extract {

// An optional '+' then decimal digits only, fitting 32 bits; anything else
// ("3/12", " 3", "") gives none.
std::optional<std::uint32_t> parse_tag_u32(std::string_view text);

// The year of a date text: four digits, alone or followed by a month ("2019",
// "2019-05", "2019-05-01", "2019-05-01T10:00", "2019/05/01"). Anything else gives
// none, and so does year 0.
std::optional<std::uint16_t> year_of_date(std::string_view text);

}  // namespace larkspin::scanner::extract
