#pragma once
// The random order of a shuffle: a 64-bit xorshift generator (shifts 13 left,
// 7 right, 17 left) driving a Fisher-Yates pass from the back of the list. It
// only has to differ between shuffles, not resist prediction; the seed is a
// parameter so that one seed always gives one permutation.
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace larkspin::queue::shuffle {

class XorShift64 {
public:
    explicit XorShift64(std::uint64_t seed) noexcept : state_(seed) {}

    // Advances the state and returns it.
    std::uint64_t next() noexcept {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    // next(), restarting a stuck generator (state 0 stays 0 under the shifts)
    // from a fixed non-zero state first.
    std::uint64_t next_nonzero() noexcept {
        if (state_ == 0) state_ = kRestartState;
        return next();
    }

private:
    static constexpr std::uint64_t kRestartState = 0xDEADBEEFCAFEBABEULL;
    std::uint64_t state_;
};

// The seed a shuffle uses when none is given: the current Unix time in ms.
std::uint64_t seed_now() noexcept;

// Reorders `items` in place: for i from the length down to 2 the generator is
// advanced once and element i-1 swapped with element (state modulo i). Lists of
// fewer than two elements stay as they are. The same seed on an equal list gives
// the same order.
template <class T>
void shuffle_in_place(std::span<T> items, std::uint64_t seed) noexcept {
    if (items.size() < 2) return;
    XorShift64 random(seed);
    for (std::size_t i = items.size(); i >= 2; --i) {
        const auto j = static_cast<std::size_t>(random.next() % i);
        using std::swap;
        swap(items[i - 1], items[j]);
    }
}

}  // namespace larkspin::queue::shuffle
