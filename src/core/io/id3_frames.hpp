#pragma once
// A tag's ID3v2 frames as the readers of artist credits see them: each frame's id,
// the description of a user text frame, and the text values it holds.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace larkspin::io::id3_frames {

struct Frame {
    std::string id;                   // "TPE1", "TXXX", "APIC" …
    std::string description;          // user text frames ("TXXX") only
    std::vector<std::string> values;  // the text values; none for a frame that holds no text
    bool operator==(const Frame&) const = default;
};

using FrameSelector = std::function<bool(const Frame&)>;

// The text values of every frame `select` accepts (every frame without a
// selector), in frame order, joined with "; "; none when there is no value.
std::optional<std::string> join_values(std::span<const Frame> frames, const FrameSelector& select = {});

}  // namespace larkspin::io::id3_frames
