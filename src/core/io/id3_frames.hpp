#pragma once
// A tag's ID3v2 frames as the readers of artist credits see them: each frame's id,
// the description of a user text frame, and the text values it holds.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

namespace larkspin::id3 {

// The values of the user text ("TXXX") frames described `description` (compared
// exactly), in frame order, joined with "; "; none when there are none.
std::optional<std::string> user_text_joined(std::span<const io::id3_frames::Frame> frames,
                                            std::string_view description);

// The text of the first frame whose id is `id` when that frame is a text frame:
// its non-empty values joined with "; " (a version 2.4 frame may hold several).
// None when the first such frame holds no text, or there is none.
std::optional<std::string> text_frame_text(std::span<const io::id3_frames::Frame> frames, std::string_view id);

}  // namespace larkspin::id3
