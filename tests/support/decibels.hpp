#pragma once
// Decibels to the linear factor the gain stages multiply by, for expected values.
#include <cmath>

namespace larkspin::test {

inline float db(double decibels) { return static_cast<float>(std::pow(10.0, decibels / 20.0)); }

}  // namespace larkspin::test
