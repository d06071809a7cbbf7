#pragma once
// Measuring one audio file in a single decoding pass: every analyser sees the
// same decoded samples, so the file is read once for all measures. Blocking and
// CPU-bound; it shares no state, so several files may be analysed at once on
// different threads.
#include <filesystem>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/track_analysis/analysis_result.hpp"

namespace larkspin::analysis {

// The error of a file left half read because the program is closing.
inline constexpr std::string_view kStoppedByExit = "analysis stopped: the program is closing";

// The whole file, first packet to last. Errors are plain texts: the opener's
// own, "next_packet: …", "decode: …", "no samples decoded" or kStoppedByExit.
tl::expected<AnalysisResult, std::string> analyze_file(const std::filesystem::path& path);

}  // namespace larkspin::analysis
