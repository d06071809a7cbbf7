#include "core/netlib/rfc2822_date.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/base/decimal.hpp"
#include "core/base/strings.hpp"

namespace larkspin::netlib {
namespace {

constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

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
        const std::int64_t minutes = *hh * 60 + *mm;
        return zone[0] == '-' ? -minutes : minutes;
    }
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
    if (w.size() != 5) return std::nullopt;
    const auto day = digits(w[0], 1, 2);
    std::optional<int> month;
    for (std::size_t i = 0; i < kMonths.size(); ++i)
        if (base::equals_lower_ascii(base::to_lower_ascii(w[1]), kMonths[i])) month = static_cast<int>(i + 1);
    auto year = digits(w[2], 2, 4);
    if (!day || !month || !year || *day < 1 || *day > 31) return std::nullopt;
    if (w[2].size() == 2) *year += *year < 50 ? 2000 : 1900;
    else if (w[2].size() == 3) *year += 1900;
    const std::string_view time = w[3];
    if (time.size() != 5 && time.size() != 8) return std::nullopt;
    const auto hh = digits(time.substr(0, 2), 2, 2);
    const auto mi = digits(time.substr(3, 2), 2, 2);
    const auto ss = time.size() == 8 ? digits(time.substr(6, 2), 2, 2) : std::optional<int>(0);
    if (time[2] != ':' || (time.size() == 8 && time[5] != ':') || !hh || !mi || !ss || *hh > 23 || *mi > 59 || *ss > 60)
        return std::nullopt;
    const auto zone = zone_offset_minutes(w[4]);
    if (!zone) return std::nullopt;
    const std::int64_t seconds = days_from_civil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day)) * 86400 + *hh * 3600 + *mi * 60 + *ss - *zone * 60;
    return seconds * 1000;
}

}  // namespace

std::int64_t parse_rfc2822_ms(std::string_view text) { return parse(base::trim(text)).value_or(0); }

}  // namespace larkspin::netlib
