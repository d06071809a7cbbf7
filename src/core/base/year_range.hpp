#pragma once
// The span of one calendar year in the computer's local time, for the yearly
// listening review.
#include <cstdint>
#include <utility>

namespace larkspin::wrapped {

// [local midnight of 1 January `year`, local midnight of 1 January `year` + 1) in
// Unix milliseconds. A bound whose midnight lies outside the calendar (years
// -32767 to 32767) or in a time-zone change (skipped or repeated) falls back to 0
// for the start and to the largest 64-bit value for the end.
std::pair<std::int64_t, std::int64_t> year_range(std::int32_t year);

}  // namespace larkspin::wrapped
