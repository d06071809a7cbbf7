#pragma once
// The fixed pseudo-random sequence of the mix generators: the same seed always
// gives the same mixes, so a rerun over unchanged data changes nothing.
#include <cstdint>
#include <utility>
#include <vector>

namespace larkspin::mixes {

inline std::uint64_t xorshift_next(std::uint64_t& x) noexcept {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
}

// Fisher-Yates from the back: for c = size down to 2, advance, swap c-1 with x mod c.
template <class T>
void shuffle_with_state(std::vector<T>& items, std::uint64_t& x) {
    for (std::size_t c = items.size(); c >= 2; --c) {
        const auto j = static_cast<std::size_t>(xorshift_next(x) % c);
        std::swap(items[c - 1], items[j]);
    }
}

}  // namespace larkspin::mixes
