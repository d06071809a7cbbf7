#pragma once
// The program's icon, decoded at build time from the interface's icon file into
// RGBA rows (top row first, four bytes a pixel, straight alpha).
#include <cstddef>

namespace larkspin::context {

struct WindowIconPixels {
    unsigned width;
    unsigned height;
    const unsigned char* rgba;
    std::size_t size;  // width * height * 4
};

extern const WindowIconPixels kWindowIconPixels;

}  // namespace larkspin::context
