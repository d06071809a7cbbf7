/*
 * Converts between date texts and Unix milliseconds without using the process's time zone. The RFC
 * 2822 reader splits the text into words, while the RFC 3339 reader moves a cursor through it
 * field by field. Both check field ranges, turn the date into a day count with days_from_civil and
 * subtract the zone offset. utc_rfc3339 goes the other way through gmtime_r.
 */
#include "core/text/date_time.hpp"

#include <array>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "core/base/decimal.hpp"
#include "core/base/strings.hpp"

namespace larkspin::text {
namespace {

constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the year's end.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down: year -1
    // gives era -1 and year-of-era 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // March is month 0 here, and (153 * m + 2) / 5 gives the days before each month: 0 for March,
    // 31 for April, 61 for May. The -3 wraps in unsigned arithmetic and still gives the right sum.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 is the day count of 1970-01-01 from
    // 0000-03-01. For that date era 4 gives 584388 and the day of era is 135080, which cancels to
    // 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The views point into `text`, which must outlive them. Runs of white space produce no empty
// words, so callers may read a word's last character.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && base::is_space_ascii(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !base::is_space_ascii(text[i])) ++i;
        if (i > start) out.push_back(text.substr(start, i - start));
    }
    return out;
}

// Checking the characters first rules out signs and spaces. Callers ask for at most four digits,
// so the value fits an int.
std::optional<int> digits(std::string_view text, std::size_t min, std::size_t max) {
    if (text.size() < min || text.size() > max || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    const auto value = base::parse_unsigned_decimal<unsigned>(text);
    return value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
}

std::optional<std::int64_t> zone_offset_minutes(std::string_view zone) {
    if (zone.size() == 5 && (zone[0] == '+' || zone[0] == '-')) {
        const auto hh = digits(zone.substr(1, 2), 2, 2);
        const auto mm = digits(zone.substr(3, 2), 2, 2);
        if (!hh || !mm || *mm > 59) return std::nullopt;
        // The sign covers hours and minutes together: "-0330" is -(3 * 60 + 30) = -210.
        const std::int64_t minutes = *hh * 60 + *mm;
        return zone[0] == '-' ? -minutes : minutes;
    }
    // Zone names match in any ASCII case; an unknown name fails the whole date rather than
    // counting as UTC.
    const std::string z = base::to_upper_ascii(zone);
    if (z == "UT" || z == "GMT" || z == "UTC" || z == "Z") return 0;
    if (z == "EST") return -5 * 60;
    if (z == "EDT") return -4 * 60;
    if (z == "CST") return -6 * 60;
    if (z == "CDT") return -5 * 60;
    if (z == "MST") return -7 * 60;
    if (z == "MDT") return -6 * 60;
    if (z == "PST") return -8 * 60;
    if (z == "PDT") return -7 * 60;
    return std::nullopt;
}

std::optional<std::int64_t> parse(std::string_view text) {
    auto w = words(text);
    if (!w.empty() && w.front().back() == ',') w.erase(w.begin());  // the day name
    // Day, month, year, time and zone must remain, so a missing zone is refused.
    if (w.size() != 5) return std::nullopt;
    const auto day = digits(w[0], 1, 2);
    std::optional<int> month;
    for (std::size_t i = 0; i < kMonths.size(); ++i)
        if (base::equals_lower_ascii(base::to_lower_ascii(w[1]), kMonths[i])) month = static_cast<int>(i + 1);
    auto year = digits(w[2], 2, 4);
    if (!day || !month || !year || *day < 1 || *day > 31) return std::nullopt;
    // Two-digit years pivot at 50: "49" is 2049 and "50" is 1950. Three digits count from 1900, so
    // "101" is 2001.
    if (w[2].size() == 2) *year += *year < 50 ? 2000 : 1900;
    else if (w[2].size() == 3) *year += 1900;
    const std::string_view time = w[3];
    // Fixing the length at "hh:mm" or "hh:mm:ss" keeps the positions read below inside the text.
    if (time.size() != 5 && time.size() != 8) return std::nullopt;
    const auto hh = digits(time.substr(0, 2), 2, 2);
    const auto mi = digits(time.substr(3, 2), 2, 2);
    const auto ss = time.size() == 8 ? digits(time.substr(6, 2), 2, 2) : std::optional<int>(0);
    // Second 60 is let through for leap seconds; it gives the same instant as second 0 of the next
    // minute.
    if (time[2] != ':' || (time.size() == 8 && time[5] != ':') || !hh || !mi || !ss || *hh > 23 || *mi > 59 || *ss > 60)
        return std::nullopt;
    const auto zone = zone_offset_minutes(w[4]);
    if (!zone) return std::nullopt;
    // The offset is local time minus UTC, so it is subtracted: 12:00 at "+0200" is 10:00 UTC.
    const std::int64_t seconds = days_from_civil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day)) * 86400 + *hh * 3600 + *mi * 60 + *ss - *zone * 60;
    return seconds * 1000;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The two-or-more digit field at `at`, advancing past it.
std::optional<int> fixed_digits(std::string_view text, std::size_t& at, std::size_t count) {
    // The cursor moves only on success, and a field running past the end is refused rather than
    // shortened.
    if (at + count > text.size()) return std::nullopt;
    const auto value = digits(text.substr(at, count), count, count);
    if (value) at += count;
    return value;
}

bool expect(std::string_view text, std::size_t& at, char wanted) {
    if (at >= text.size() || text[at] != wanted) return false;
    ++at;
    return true;
}

// `at` is the one cursor, advanced by each helper, so the reads must stay in the order of the
// text.
std::optional<std::int64_t> parse_3339(std::string_view t) {
    std::size_t at = 0;
    const auto year = fixed_digits(t, at, 4);
    if (!year || !expect(t, at, '-')) return std::nullopt;
    const auto month = fixed_digits(t, at, 2);
    if (!month || !expect(t, at, '-')) return std::nullopt;
    const auto day = fixed_digits(t, at, 2);
    if (!day || at >= t.size() || (t[at] != 'T' && t[at] != 't' && t[at] != ' ')) return std::nullopt;
    ++at;
    const auto hh = fixed_digits(t, at, 2);
    if (!hh || !expect(t, at, ':')) return std::nullopt;
    const auto mi = fixed_digits(t, at, 2);
    if (!mi || !expect(t, at, ':')) return std::nullopt;
    const auto ss = fixed_digits(t, at, 2);
    if (!ss || *month < 1 || *month > 12 || *day < 1 || *day > 31 || *hh > 23 || *mi > 59 || *ss > 60)
        return std::nullopt;
    std::int64_t millis = 0;
    if (at < t.size() && t[at] == '.') {
        ++at;
        const std::size_t start = at;
        // The scale runs 100, 10, 1, then 0: ".25" adds 250, and ".1239" adds 123 because later
        // digits are consumed but count for nothing.
        std::int64_t scale = 100;
        while (at < t.size() && is_digit(t[at])) {
            millis += (t[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == start) return std::nullopt;
    }
    if (at >= t.size()) return std::nullopt;  // no zone: a local time of unknown place
    std::int64_t zone_minutes = 0;
    if (t[at] == 'Z' || t[at] == 'z') {
        ++at;
    } else if (t[at] == '+' || t[at] == '-') {
        const bool minus = t[at] == '-';
        ++at;
        const auto zh = fixed_digits(t, at, 2);
        if (!zh || !expect(t, at, ':')) return std::nullopt;
        const auto zm = fixed_digits(t, at, 2);
        if (!zm || *zh > 23 || *zm > 59) return std::nullopt;
        zone_minutes = (*zh * 60 + *zm) * (minus ? -1 : 1);
    } else {
        return std::nullopt;
    }
    // Anything left after the zone makes the text invalid.
    if (at != t.size()) return std::nullopt;
    const std::int64_t seconds = days_from_civil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day)) *
                                     86400 +
                                 *hh * 3600 + *mi * 60 + *ss - zone_minutes * 60;
    return seconds * 1000 + millis;
}

// "YYYY-MM-DDThh:mm:ss" of broken-down UTC fields.
std::string format_fields(const std::tm& utc) {
    // Room for six fields of any int value, so an out-of-range field is shown whole
    // rather than cut.
    char buf[72];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec);
    return buf;
}

}  // namespace

std::optional<std::int64_t> parse_rfc3339_ms(std::string_view text) { return parse_3339(base::trim(text)); }

// A result of 0 can mean either a failed read or the epoch itself.
std::int64_t parse_rfc2822_ms(std::string_view text) { return parse(base::trim(text)).value_or(0); }

std::string utc_rfc3339(std::int64_t unix_ms) {
    std::int64_t seconds = unix_ms / 1000;
    std::int64_t millis = unix_ms % 1000;
    // Division truncates toward zero, so instants before 1970 borrow a second: -1 ms becomes
    // second -1 with 999 ms, shown as 23:59:59.999.
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    const auto t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    std::string text = format_fields(utc);
    if (millis != 0) {
        char fraction[8];
        // Zero padding keeps the place value: 5 ms is ".005".
        std::snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(millis));
        text += fraction;
    }
    return text + "+00:00";
}

}  // namespace larkspin::text
