#pragma once
// The figures of the quality summary, from the number of tracks per verdict.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "app/library/quality/quality_records.hpp"

namespace larkspin::library::quality {

// One count per verdict in rank order (0 for a verdict the map lacks; keys that
// are not verdicts are ignored), "lossless" over every verdict but "lossy" and
// "not_measured", "measured" as lossless less the pending count, and the latest
// analysis time as given.
QualitySummary summary_figures(const std::map<std::string, std::int64_t>& counts,
                                   std::optional<std::int64_t> last_analyzed_at);

}  // namespace larkspin::library::quality
