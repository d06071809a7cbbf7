#pragma once
// File sizes as messages show them: "512 B", "1.5 KB", "100 MB" (units of 1024).
#include <cstdint>
#include <string>

namespace larkspin::text {

// Below 1024 the whole byte count with " B"; otherwise the size in the largest of
// KB, MB, GB and TB that keeps it under 1024 (TB at most), with one decimal below
// 100 and none from 100 on, rounded to nearest with ties to even.
std::string format_size(std::uint64_t bytes);

}  // namespace larkspin::text
