#pragma once
// A small anti-aliased rasteriser for the taskbar glyphs: closed polygons filled
// by the non-zero winding rule, coverage computed per pixel (exact across each
// row, 64 sub-rows down), written as 8-bit alpha.
#include <cstdint>
#include <vector>

namespace larkspin::taskbar {

struct Point {
    double x = 0;
    double y = 0;
};
using Polygon = std::vector<Point>;  // closed: the last point joins the first

// A size × size alpha mask (row by row, top first) of the polygons scaled by
// `scale` with no offset. Pure.
std::vector<std::uint8_t> rasterise_alpha(const std::vector<Polygon>& shapes, int size, double scale);

}  // namespace larkspin::taskbar
