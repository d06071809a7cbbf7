#include "core/base/year_range.hpp"

#include <ctime>
#include <limits>
#include <optional>

namespace larkspin::wrapped {

namespace {

constexpr std::int64_t kMinCalendarYear = -32767;
constexpr std::int64_t kMaxCalendarYear = 32767;

std::tm new_year_midnight(std::int64_t year, int is_dst) {
    std::tm tm{};
    tm.tm_year = static_cast<int>(year - 1900);
    tm.tm_mon = 0;
    tm.tm_mday = 1;
    tm.tm_isdst = is_dst;
    return tm;
}

// The instant of local 00:00:00 on 1 January under one reading of daylight
// saving time, when that reading really names that wall-clock time.
std::optional<std::time_t> midnight_as(std::int64_t year, int is_dst) {
    std::tm tm = new_year_midnight(year, is_dst);
    // mktime normalises a time that does not exist under this reading (and gives -1
    // on failure); converting back and comparing the fields catches both.
    const std::time_t t = std::mktime(&tm);
    std::tm back{};
    if (localtime_r(&t, &back) == nullptr) return std::nullopt;
    if (back.tm_year != year - 1900 || back.tm_mon != 0 || back.tm_mday != 1 || back.tm_hour != 0 ||
        back.tm_min != 0 || back.tm_sec != 0)
        return std::nullopt;
    return t;
}

// Local midnight of 1 January as Unix milliseconds, when it names exactly one instant.
std::optional<std::int64_t> new_year_ms(std::int64_t year) {
    if (year < kMinCalendarYear || year > kMaxCalendarYear) return std::nullopt;
    const auto standard = midnight_as(year, 0);
    const auto daylight = midnight_as(year, 1);
    if (standard && daylight && *standard != *daylight) return std::nullopt;  // repeated by a change
    const auto one = standard ? standard : daylight;
    if (!one) return std::nullopt;
    return static_cast<std::int64_t>(*one) * 1000;
}

}  // namespace

std::pair<std::int64_t, std::int64_t> year_range(std::int32_t year) {
    const auto start = new_year_ms(year);
    const auto end = new_year_ms(static_cast<std::int64_t>(year) + 1);
    return {start.value_or(0), end.value_or(std::numeric_limits<std::int64_t>::max())};
}

}  // namespace larkspin::wrapped
