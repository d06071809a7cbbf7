#pragma once
// The listener's shuffle choice for the library queue: off, entry by entry, or
// album by album.
#include <cstdint>

namespace larkspin::queue {

enum class ShuffleMode : std::uint8_t { Off, Tracks, Albums };

}  // namespace larkspin::queue
