#pragma once
// The month buckets of the play-history chart: "YYYY-MM" texts of local
// calendar months and the instant each month starts.
#include <cstdint>
#include <string_view>

namespace larkspin::library::history {

struct MonthBucket {
    std::int32_t year = 1970;  // when the text holds no such number
    std::uint32_t month = 1;   // when missing or not such a number
    bool operator==(const MonthBucket&) const = default;
};

// Splits at "-": a signed 32-bit year (optional "+" or "-") and an unsigned
// 32-bit month (optional "+"). Pure.
MonthBucket parse_month_bucket(std::string_view bucket);

// Local midnight of the month's first day in Unix milliseconds; 0 when the date
// does not exist or that midnight was skipped by a clock change; the earlier
// instant when it occurred twice. Reads the process's time zone.
std::int64_t month_start_ms(std::int32_t year, std::uint32_t month);

}  // namespace larkspin::library::history
