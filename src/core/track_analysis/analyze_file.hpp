#pragma once
// Measuring one audio file in a single decoding pass: every analyser sees the
// same decoded samples, so the file is read once for all measures. Blocking and
// CPU-bound; it shares no state, so several files may be analysed at once on
// different threads.
#include <filesystem>
#include <string>

#include <tl/expected.hpp>

#include "core/track_analysis/analysis_result.hpp"

namespace larkspin::analysis {

// The whole file, first packet to last. Errors are plain texts: the opener's
// own, "next_packet: …", "decode: …" or "no samples decoded".
tl::expected<AnalysisResult, std::string> analyze_file(const std::filesystem::path& path);

}  // namespace larkspin::analysis
