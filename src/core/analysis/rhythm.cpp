#include "core/analysis/rhythm.hpp"

#include "core/analysis/hann.hpp"

namespace larkspin::analysis {

RhythmAnalyzer::RhythmAnalyzer(double rate) : rate_(rate), bins_(1) {}
void RhythmAnalyzer::push(float) {}
void RhythmAnalyzer::push(std::span<const float>) {}
void RhythmAnalyzer::process_frame() {}
RhythmFeatures RhythmAnalyzer::finish() const { return {}; }

}  // namespace larkspin::analysis
