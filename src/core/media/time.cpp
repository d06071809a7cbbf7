/*
 * Converts between timestamps and clock time, rounding down, with 128-bit intermediates because
 * the products can exceed 64 bits.
 */
#include "core/media/time.hpp"

namespace larkspin::media {

// With a unit of 1/44100 s, 66150 gives 1 s and 500,000,000 ns.
Time TimeBase::to_time(std::uint64_t ts) const {
    if (denom == 0) return {};
    unsigned __int128 num = static_cast<unsigned __int128>(ts) * numer;
    std::uint64_t secs = static_cast<std::uint64_t>(num / denom);
    unsigned __int128 rem = num % denom;
    auto nanos = static_cast<std::uint32_t>(rem * 1'000'000'000u / denom);
    return {secs, nanos};
}

std::uint64_t TimeBase::to_ts(Time t) const {
    if (numer == 0) return 0;
    unsigned __int128 ns = static_cast<unsigned __int128>(t.seconds) * 1'000'000'000u + t.nanos;
    return static_cast<std::uint64_t>(ns * denom / (static_cast<unsigned __int128>(numer) * 1'000'000'000u));
}

}  // namespace larkspin::media
