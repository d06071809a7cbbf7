#include "core/text/size_text.hpp"

#include <array>
#include <cstdio>
#include <string_view>

namespace larkspin::text {

std::string format_size(std::uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " B";
    static constexpr std::array<std::string_view, 4> kSizeUnits = {"KB", "MB", "GB", "TB"};
    double x = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    while (x >= 1024.0 && unit + 1 < kSizeUnits.size()) {
        x /= 1024.0;
        ++unit;
    }
    // printf rounds the exact binary value to nearest, an exact tie to even.
    std::array<char, 64> buffer{};
    std::snprintf(buffer.data(), buffer.size(), x < 100.0 ? "%.1f" : "%.0f", x);
    return std::string(buffer.data()) + " " + std::string(kSizeUnits[unit]);
}

}  // namespace larkspin::text
