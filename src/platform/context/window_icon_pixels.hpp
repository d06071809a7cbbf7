#pragma once
// The program's icon, decoded at build time from the interface's icon file into
// RGBA rows (top row first, four bytes a pixel, straight alpha), and that file
// itself, a PNG, for the desktop's icon theme.
#include <cstddef>
#include <span>

namespace larkspin::context {

struct WindowIconPixels {
    unsigned width;
    unsigned height;
    const unsigned char* rgba;
    std::size_t size;  // width * height * 4
};

extern const WindowIconPixels kWindowIconPixels;
extern const std::span<const unsigned char> kWindowIconPng;

}  // namespace larkspin::context
