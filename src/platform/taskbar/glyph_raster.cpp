/*
 * Turns filled polygons into a square map of 8-bit coverage, stored row by row. Sample lines cut
 * each pixel row; the edges a line meets, from all shapes together, are sorted by x and walked
 * with a running winding number, and add_span collects the filled stretches. Coverage is thus
 * measured along x but sampled along y.
 */
#include "platform/taskbar/glyph_raster.hpp"

#include <algorithm>
#include <cmath>

namespace larkspin::taskbar {
namespace {

constexpr int kSubRows = 64;

struct Crossing {
    double x;
    int winding;
};

// Adds `weight` × the covered part of [a, b) to each pixel of the row.
void add_span(std::vector<double>& row, double a, double b, double weight) {
    const int size = static_cast<int>(row.size());
    a = std::clamp(a, 0.0, static_cast<double>(size));
    b = std::clamp(b, 0.0, static_cast<double>(size));
    if (b <= a) return;
    const int first = static_cast<int>(std::floor(a));
    // An end on a pixel border leaves the next pixel out: [1.25, 3.5) covers 0.75, 1 and 0.5 of
    // pixels 1 to 3, while an end at 3.0 stops at pixel 2.
    const int last = std::min(static_cast<int>(std::ceil(b)) - 1, size - 1);
    for (int px = first; px <= last; ++px) {
        const double covered = std::min(b, px + 1.0) - std::max(a, static_cast<double>(px));
        if (covered > 0) row[px] += covered * weight;
    }
}

}  // namespace

std::vector<std::uint8_t> rasterise_alpha(const std::vector<Polygon>& shapes, int size, double scale) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * size, 0);
    std::vector<Crossing> crossings;
    std::vector<double> row(static_cast<std::size_t>(size));
    for (int py = 0; py < size; ++py) {
        std::fill(row.begin(), row.end(), 0.0);
        for (int s = 0; s < kSubRows; ++s) {
            const double y = py + (s + 0.5) / kSubRows;
            crossings.clear();
            for (const auto& shape : shapes) {
                for (std::size_t i = 0; i < shape.size(); ++i) {
                    const Point p0{shape[i].x * scale, shape[i].y * scale};
                    const Point& n = shape[(i + 1) % shape.size()];
                    const Point p1{n.x * scale, n.y * scale};
                    if (p0.y == p1.y) continue;
                    const bool down = p1.y > p0.y;
                    const double top = down ? p0.y : p1.y;
                    const double bottom = down ? p1.y : p0.y;
                    // The top end counts and the bottom end does not, so a corner where one edge
                    // runs on downwards into the next is crossed once, not twice.
                    if (y < top || y >= bottom) continue;
                    const double x = p0.x + (y - p0.y) * (p1.x - p0.x) / (p1.y - p0.y);
                    crossings.push_back({x, down ? 1 : -1});
                }
            }
            std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
            int winding = 0;
            for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
                winding += crossings[i].winding;
                // Overlapping outlines of one direction merge; an opposite one inside another
                // brings the sum to 0 and leaves a hole.
                if (winding != 0) add_span(row, crossings[i].x, crossings[i + 1].x, 1.0 / kSubRows);
            }
        }
        // Half coverage, 0.5, becomes 128.
        for (int px = 0; px < size; ++px)
            out[static_cast<std::size_t>(py) * size + px] =
                static_cast<std::uint8_t>(std::lround(std::clamp(row[px], 0.0, 1.0) * 255.0));
    }
    return out;
}

}  // namespace larkspin::taskbar
