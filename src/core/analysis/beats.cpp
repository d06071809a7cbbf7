#include "core/analysis/beats.hpp"

namespace larkspin::analysis {

std::vector<double> track_beats(std::span<const float>, double, double, double) { return {}; }

}  // namespace larkspin::analysis
