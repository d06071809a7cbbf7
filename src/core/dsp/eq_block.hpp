#pragma once
// The equaliser's hand-over block inside the engine's shared playback state.
// Writers (commands, start-up, profile switch) store the gains and then raise
// `eq_changed`; the decoder thread's equaliser swaps `eq_changed` to 0 before it
// reads the gains, so a change is picked up with the next block at the latest.
// No lock: the gains are independent relaxed atomics, the flag orders them.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace larkspin::eq {

inline constexpr std::size_t kBandCount = 6;

// Band centres in Hz, lowest first; the gains in `EqBlock::eq_bands` follow this order.
inline constexpr std::array<float, kBandCount> kBandCentresHz = {60.0f, 150.0f, 400.0f, 1000.0f, 2400.0f, 15000.0f};

struct EqBlock {
    std::array<std::atomic<std::int16_t>, kBandCount> eq_bands{};  // tenths of a decibel
    std::atomic<std::uint8_t> eq_enabled{0};
    std::atomic<std::uint8_t> eq_changed{0};
};

}  // namespace larkspin::eq
