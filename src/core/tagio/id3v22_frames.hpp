#pragma once
// Frames of an ID3v2.3 tag written again in the ID3v2.2 layout, so that a tag
// block read as version 2.2 is stored back as version 2.2: three-character ids
// and three-byte sizes, no flags, and the picture frame's MIME type turned into
// its three-letter image format. The tag writers render frames in version 2.3
// form only; this is the last step for a block that must keep the older version.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace larkspin::tagio {

// The version 2.2 id of a version 2.3 frame id; none for a frame version 2.2
// cannot hold.
std::optional<std::string_view> id3v22_frame_id(std::string_view v23_id);

// `v23_frames` (frame bytes of a version 2.3 tag, without header or padding) as
// version 2.2 frames, in the same order. A frame that version 2.2 cannot hold, or
// one stored compressed, encrypted or grouped, is left out; a frame too large
// for a three-byte size fails the whole conversion (nothing is to be written).
tl::expected<std::vector<std::uint8_t>, std::string_view> id3v22_frames_from_v23(
    std::span<const std::uint8_t> v23_frames);

}  // namespace larkspin::tagio
