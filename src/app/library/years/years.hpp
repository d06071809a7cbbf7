#pragma once
// The year view: the library's available tracks grouped by release year, and
// the tracks of one year. A year counts only from 1 to 9999; every other value,
// and none, puts a track in the group without a year. Read only. Blocking
// (statements, thumbnail checks): call on the blocking pool.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/library/years/year_records.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::library::years {

// Newest year first, the group without a year last.
tl::expected<YearPage, AppError> list_years(const AppState& state, std::optional<std::int64_t> library_id);

// The tracks of `year` (none: those without a usable year); a year without
// tracks answers an empty list.
tl::expected<YearDetail, AppError> get_year_detail(const AppState& state, std::optional<std::int64_t> year);

// The rows in their order with both thumbnail flags set. Blocking.
std::vector<YearListItem> expand_rows(std::vector<YearListItem> rows, const std::filesystem::path& artwork_dir);

}  // namespace larkspin::library::years
