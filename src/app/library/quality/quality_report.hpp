#pragma once
// The library quality report: every available track's verdict, decided in SQL
// from its format and its stored bandwidth measurement. Read only; blocking.
#include <cstdint>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/library/quality/quality_records.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::library::quality {

// The one subquery both commands read from: columns id, verdict, cutoff_hz and
// analyzed_at of every available track.
std::string_view verdict_subquery();

// How many of the active profile's tracks hold each verdict.
tl::expected<QualitySummary, AppError> library_quality_summary(const AppState& state);

// One page of tracks, optionally of one verdict (named exactly) and one format,
// most suspicious first. The offset is raised to 0, the limit held to 1..500.
tl::expected<QualityTrackPage, AppError> library_quality_tracks(const AppState& state,
                                                                const std::optional<std::string>& verdict,
                                                                const std::optional<std::string>& format,
                                                                std::int64_t offset, std::int64_t limit);

}  // namespace larkspin::library::quality
