#pragma once
// A picture decoded by the program itself: 8-bit RGBA, rows top to bottom, no
// padding between them.
#include <cstdint>
#include <vector>

namespace larkspin::artwork {

struct RgbaPixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

}  // namespace larkspin::artwork
