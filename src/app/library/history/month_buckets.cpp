/*
 * Reads year and month out of a bucket text and finds the instant at which a local month begins.
 * Parsing reports no error: a part that is no number leaves its field at the default. The start
 * depends on the process's time zone, and 0 stands for no answer.
 */
#include "app/library/history/month_buckets.hpp"

#include <charconv>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

namespace larkspin::library::history {

namespace {

template <class T>
std::optional<T> month_bucket_number(std::string_view text, bool allow_minus) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    else if (!allow_minus && !text.empty() && text.front() == '-') return std::nullopt;
    if (text.empty() || text.front() == '+') return std::nullopt;
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number in range, so 2024x or an overflowing value gives nothing.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

MonthBucket parse_month_bucket(std::string_view bucket) {
    MonthBucket out;
    // Searching from index 1 keeps a leading minus as a sign: -5-03 gives year -5 and month 3.
    const auto dash = bucket.find('-', bucket.empty() ? 0 : 1);
    const std::string_view year_text = bucket.substr(0, dash);
    if (auto year = month_bucket_number<std::int32_t>(year_text, true)) out.year = *year;
    if (dash != std::string_view::npos) {
        std::string_view rest = bucket.substr(dash + 1);
        rest = rest.substr(0, rest.find('-'));
        if (auto month = month_bucket_number<std::uint32_t>(rest, false)) out.month = *month;
    }
    return out;
}

std::int64_t month_start_ms(std::int32_t year, std::uint32_t month) {
    if (month < 1 || month > 12) return 0;
    if (year < 1 || year > 9999) return 0;
    std::optional<std::time_t> earliest;
    // Try the instant in standard and in daylight time: a doubled midnight has
    // both, a skipped one neither.
    for (const int dst : {0, 1}) {
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mon = static_cast<int>(month) - 1;
        tm.tm_mday = 1;
        tm.tm_isdst = dst;
        const std::time_t t = std::mktime(&tm);
        if (t == static_cast<std::time_t>(-1)) continue;
        std::tm back{};
        if (localtime_r(&t, &back) == nullptr) continue;
        // mktime shifts a time that does not exist, so the result must read back as midnight on
        // the 1st.
        if (back.tm_year != year - 1900 || back.tm_mon != static_cast<int>(month) - 1 || back.tm_mday != 1 ||
            back.tm_hour != 0 || back.tm_min != 0 || back.tm_sec != 0)
            continue;
        if (!earliest || t < *earliest) earliest = t;
    }
    return earliest ? static_cast<std::int64_t>(*earliest) * 1000 : 0;
}

}  // namespace larkspin::library::history
