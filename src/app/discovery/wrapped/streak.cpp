/*
 * Finds the longest run of consecutive days by turning each date text into a day count since 1970,
 * so neighbours differ by exactly one even across month and year ends. One pass keeps the current
 * run and the best so far, and the best run's ends are turned back into texts.
 */
#include "app/discovery/wrapped/streak.hpp"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <string_view>

#include <fmt/format.h>

namespace larkspin::discovery::wrapped {

namespace {

bool read_digits(std::string_view text, int& out) {
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && ptr == text.data() + text.size();
}

// Days since 1970-01-01 of a valid "YYYY-MM-DD" date.
std::optional<std::int64_t> day_number(const std::optional<std::string>& text) {
    if (!text || text->size() != 10 || (*text)[4] != '-' || (*text)[7] != '-') return std::nullopt;
    const std::string_view t = *text;
    int y = 0, m = 0, d = 0;
    if (!read_digits(t.substr(0, 4), y) || !read_digits(t.substr(5, 2), m) || !read_digits(t.substr(8, 2), d))
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                                           std::chrono::day{static_cast<unsigned>(d)}};
    // Without this check 2023-02-29 would convert to the day count of 2023-03-01 and could join a
    // run it does not belong to.
    if (!date.ok()) return std::nullopt;
    return std::chrono::sys_days{date}.time_since_epoch().count();
}

std::string date_text(std::int64_t day) {
    const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{day}}};
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                       static_cast<unsigned>(date.day()));
}

}  // namespace

std::optional<ListeningStreak> longest_streak(const std::vector<std::optional<std::string>>& days) {
    std::optional<std::int64_t> previous;
    std::int64_t run_start = 0;
    std::int64_t run_length = 0;
    std::optional<std::int64_t> best_start;
    std::int64_t best_end = 0;
    std::int64_t best_length = 0;
    for (const auto& text : days) {
        const auto day = day_number(text);
        if (!day) continue;
        // 2024-02-28, 2024-02-29 and 2024-03-01 become 19781, 19782 and 19783, a run of 3. The
        // days must come ascending and distinct, as kStreakDaysSql delivers them: a repeated day
        // would start a new run.
        if (previous && *day == *previous + 1) {
            ++run_length;
        } else {
            run_start = *day;
            run_length = 1;
        }
        previous = day;
        // Compared on every day, so a run that ends with the list needs no extra step after the
        // loop. The strict comparison keeps the earlier of two equal runs.
        if (!best_start || run_length > best_length) {
            best_start = run_start;
            best_end = *day;
            best_length = run_length;
        }
    }
    if (!best_start) return std::nullopt;
    return ListeningStreak{best_length, date_text(*best_start), date_text(best_end)};
}

}  // namespace larkspin::discovery::wrapped
