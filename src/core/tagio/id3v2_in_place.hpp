#pragma once
// Overwriting the ID3v2 tag at the start of a file without moving the audio:
// a new tag that fits into the old one's space is padded to exactly the old
// length and written over it. Nothing else of the file is touched.
#include <cstdint>
#include <span>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/error.hpp"

namespace larkspin::tagio {

// The frames of an encoded ID3v2 tag: the bytes after its 10-byte header up to
// its padding (the first frame header starting with a zero byte) or its end.
// `major` (3 or 4) says how frame sizes are held. Empty for a text that is no
// tag.
std::span<const std::uint8_t> id3v2_frames_of(std::span<const std::uint8_t> tag);

// A tag of version 2.`major` without flags: header, frames, `padding` zero
// bytes. Empty when the size does not fit the header's 28 bits.
std::vector<std::uint8_t> encode_id3v2(std::span<const std::uint8_t> frames, std::uint8_t major, std::size_t padding);

// Writes a tag holding `frames` over the file's old tag at offset 0. Not written
// (false) when the file starts without a tag, its tag has a footer, `frames` is
// empty, or the new tag is longer than the old one; then the file is unchanged.
// I/O errors are returned.
tl::expected<bool, IoError> write_id3v2_in_place(int fd, std::span<const std::uint8_t> frames, std::uint8_t major);

}  // namespace larkspin::tagio
