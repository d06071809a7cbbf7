#pragma once
#include <cstdint>

namespace larkspin::media {

// A time as whole seconds and the nanoseconds after them.
struct Time {
    std::uint64_t seconds = 0;
    std::uint32_t nanos = 0;
};

// The unit of a track's timestamps: numer / denom seconds.
struct TimeBase {
    std::uint32_t numer = 1;
    std::uint32_t denom = 1;

    Time to_time(std::uint64_t ts) const;
    std::uint64_t to_ts(Time t) const;
    bool operator==(const TimeBase&) const = default;
};

}  // namespace larkspin::media
