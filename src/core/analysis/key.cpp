#include "core/analysis/key.hpp"

namespace larkspin::analysis {

KeyEstimate key_from_profile(const ChromaProfile&) { return {}; }
double profile_correlation(std::span<const double>, std::span<const double>) { return 0.0; }
KeyAnalyzer::KeyAnalyzer(double) {}
void KeyAnalyzer::push(float) {}
void KeyAnalyzer::push(std::span<const float>) {}
void KeyAnalyzer::process_frame() {}
KeyResult KeyAnalyzer::finish() const { return {}; }

}  // namespace larkspin::analysis
