#include "app/preferences/frame_colors.hpp"

#include <mutex>

#include "core/base/strings.hpp"

namespace larkspin::frame_colors {

namespace {

// Written by the frame-colour command, read by whatever draws a frame.
struct Slot {
    std::mutex mutex;
    std::optional<FrameColors> colors;
};

Slot& slot() {
    static Slot s;
    return s;
}

}  // namespace

std::optional<FrameColors> parse(std::string_view text) noexcept {
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    std::uint8_t channel[3] = {};
    for (int i = 0; i < 3; ++i) {
        const int high = base::hex_value(text[1 + 2 * i]);
        const int low = base::hex_value(text[2 + 2 * i]);
        if (high < 0 || low < 0) return std::nullopt;
        channel[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    FrameColors colors{channel[0], channel[1], channel[2], false};
    // Single precision and this order of operations, so that a grey of exactly 128
    // lands on the light side.
    const float brightness = (static_cast<float>(colors.green) * 0.587F + static_cast<float>(colors.red) * 0.299F) +
                             static_cast<float>(colors.blue) * 0.114F;
    colors.dark = brightness < 128.0F;
    return colors;
}

void record(const FrameColors& colors) {
    std::lock_guard lock(slot().mutex);
    slot().colors = colors;
}

std::optional<FrameColors> current() {
    std::lock_guard lock(slot().mutex);
    return slot().colors;
}

}  // namespace larkspin::frame_colors
