#pragma once
// Small image files made in the test: PNGs of any size with uncompressed pixel
// data (stored deflate blocks), so no image library is needed to write them.
#include <cstdint>
#include <functional>
#include <string>

namespace larkspin::test {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

// An 8-bit RGBA PNG whose pixel (x, y) is `pixel(x, y)`.
std::string make_png(int width, int height, const std::function<Rgba(int x, int y)>& pixel);

// A PNG of one colour.
std::string solid_png(int width, int height, Rgba colour);

// A PNG whose header claims width x height but whose pixel data is one short
// row: enough for a reader that looks at the header first.
std::string png_header_only(int width, int height);

// A 1 x 1 GIF.
std::string tiny_gif();

// Width, height, bit depth and colour type from a PNG's header; false when the
// bytes are not a PNG.
struct PngHeader {
    std::uint32_t width = 0, height = 0;
    int bit_depth = 0, colour_type = 0;
};
bool read_png_header(const std::string& png, PngHeader& out);

}  // namespace larkspin::test
