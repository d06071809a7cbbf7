/*
 * Lists the local calendar years that hold plays by running kYearsSql on the active profile's pool
 * and parsing each row's text into a number. The statement's newest-first order carries through to
 * the result, and a row whose text is no year is dropped instead of failing the list.
 */
#include <charconv>
#include <optional>
#include <string>

#include "app/discovery/wrapped/summary.hpp"
#include "app/discovery/wrapped/wrapped_sql.hpp"
#include "app/library/select_rows.hpp"
#include "app/state/app_state.hpp"
#include "core/db/row.hpp"

namespace larkspin::discovery::wrapped {

namespace {

struct PlayedYearRow {
    std::optional<std::string> y;
};
constexpr auto describe(wire::Tag<PlayedYearRow>) {
    return wire::record<PlayedYearRow>("PlayedYearRow", wire::field("y", &PlayedYearRow::y));
}

}  // namespace

std::optional<std::int32_t> year_from_row(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    const char* begin = text->data();
    const char* end = begin + text->size();
    // from_chars accepts a minus sign but no plus, so a leading plus is stepped over here. "+-5"
    // keeps its plus and is refused instead of being read as -5.
    if (*begin == '+' && text->size() > 1 && (*text)[1] != '-') ++begin;
    std::int32_t year = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, year);
    // The whole text must be consumed: "2024x" stops at the x and gives no year.
    if (ec != std::errc{} || ptr != end || begin == end) return std::nullopt;
    return year;
}

tl::expected<std::vector<std::int32_t>, AppError> available_years(const AppState& state) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto rows = library::select_rows<PlayedYearRow>(**leased, kYearsSql);
    if (!rows) return tl::unexpected(std::move(rows.error()));
    std::vector<std::int32_t> years;
    years.reserve(rows->size());
    for (const auto& row : *rows)
        if (const auto year = year_from_row(row.y)) years.push_back(*year);
    return years;
}

}  // namespace larkspin::discovery::wrapped
