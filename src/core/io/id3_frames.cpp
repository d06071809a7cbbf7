/*
 * Joins frame values in two ways: join_values gathers across all accepted frames and keeps empty
 * values, while text_frame_text settles on the first frame with the wanted id and drops them.
 */
#include "core/io/id3_frames.hpp"

namespace larkspin::io::id3_frames {

std::optional<std::string> join_values(std::span<const Frame> frames, const FrameSelector& select) {
    std::optional<std::string> joined;
    for (const auto& frame : frames) {
        if (select && !select(frame)) continue;
        for (const auto& value : frame.values) {
            // Tests whether a value has been seen, not whether there is text yet: the values ""
            // and "a" give "; a".
            if (joined) {
                *joined += "; ";
                *joined += value;
            } else {
                joined = value;
            }
        }
    }
    return joined;
}

}  // namespace larkspin::io::id3_frames

namespace larkspin::id3 {

std::optional<std::string> user_text_joined(std::span<const io::id3_frames::Frame> frames,
                                            std::string_view description) {
    return io::id3_frames::join_values(frames, [&](const io::id3_frames::Frame& frame) {
        return frame.id == "TXXX" && frame.description == description;
    });
}

std::optional<std::string> text_frame_text(std::span<const io::id3_frames::Frame> frames, std::string_view id) {
    for (const auto& frame : frames) {
        if (frame.id != id) continue;
        if (frame.values.empty()) return std::nullopt;
        std::string text;
        for (const auto& value : frame.values) {
            if (value.empty()) continue;
            if (!text.empty()) text += "; ";
            text += value;
        }
        // May be an empty string when the frame's values are all empty, which callers can tell
        // apart from a frame with no values.
        return text;
    }
    return std::nullopt;
}

}  // namespace larkspin::id3
