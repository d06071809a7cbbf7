#include "core/io/id3_frames.hpp"

namespace larkspin::io::id3_frames {

std::optional<std::string> join_values(std::span<const Frame> frames, const FrameSelector& select) {
    std::optional<std::string> joined;
    for (const auto& frame : frames) {
        if (select && !select(frame)) continue;
        for (const auto& value : frame.values) {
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
