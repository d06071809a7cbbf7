#pragma once
// A number argument that the command takes as a 32-bit float. The dispatcher
// reads it as a double: read as a float, a number past the float range would be
// refused, where the command is to take it as the infinity it becomes and clamp
// it like any other value.
#include <cmath>
#include <limits>

namespace larkspin::commands {

// The float nearest to `value`; beyond the float range, the infinity of its sign.
inline float float_argument(double value) noexcept {
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    if (std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) return value < 0 ? -kInfinity : kInfinity;
    return static_cast<float>(value);
}

}  // namespace larkspin::commands
