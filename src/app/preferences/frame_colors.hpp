#pragma once
// The background colour of the interface's theme, recorded so that a window frame
// the program draws itself can match it. The browser-shown windows of this build
// draw no frame of ours, so the colour is recorded (and logged) only.
#include <cstdint>
#include <optional>
#include <string_view>

namespace larkspin::frame_colors {

struct FrameColors {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool dark = false;  // perceived brightness below 128
    friend bool operator==(const FrameColors&, const FrameColors&) = default;
};

// Exactly "#" and six hexadecimal digits (either case); anything else is none.
std::optional<FrameColors> parse(std::string_view text) noexcept;

// The process-wide slot: empty at start, replaced by each record(). Any thread.
void record(const FrameColors& colors);
std::optional<FrameColors> current();

}  // namespace larkspin::frame_colors
