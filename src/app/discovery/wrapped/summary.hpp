#pragma once
// The yearly review of the active profile: one calendar year of plays in local
// time. Blocking (statements, artwork checks).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/discovery/wrapped/wrapped_records.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::db {
class Pool;
}

namespace larkspin::discovery::wrapped {

// Any statement failure fails the review, except those of the artist count
// (then 0) and of the mood (then all null).
tl::expected<WrappedReport, AppError> build_summary(const AppState& state, std::int32_t year);
// The same over one profile's pool, with the library's and the metadata
// services' artwork folders.
tl::expected<WrappedReport, AppError> summarise_year(db::Pool& pool, const std::filesystem::path& artwork,
                                                      const std::filesystem::path& metadata_artwork,
                                                      std::int32_t year);

// Every local year with a play, orphaned plays included, newest first.
tl::expected<std::vector<std::int32_t>, AppError> available_years(const AppState& state);
// One year row of that listing: an optional sign and decimal digits within the
// signed 32-bit range, nothing else; none for any other text (the row is skipped).
std::optional<std::int32_t> year_from_row(const std::optional<std::string>& text);

}  // namespace larkspin::discovery::wrapped
