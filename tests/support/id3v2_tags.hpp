#pragma once
// ID3v2.3 and 2.4 tags written byte by byte, with compressed frames (their zlib
// streams from support/zlib_stream.hpp).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace larkspin::test::id3v2 {

using Bytes = std::vector<std::uint8_t>;

// A text frame's content: encoding 0 (Latin-1) and the text.
Bytes text_content(std::string_view text);

// One frame of a `version` (3 or 4) tag; `flags` is its second flags byte.
Bytes frame(unsigned version, std::string_view id, const Bytes& content, std::uint8_t flags = 0);

// A compressed frame: the inflated length (plain in 2.3, syncsafe in 2.4, as the
// data-length indicator) before the zlib stream, with the flags that say so.
Bytes compressed_frame(unsigned version, std::string_view id, std::uint32_t inflated, const Bytes& zlib);

// A "CHAP" frame's content: the element id, four times, the embedded frames.
Bytes chapter_content(std::string_view element_id, const std::vector<Bytes>& frames);

// Every 0xFF followed by a 0x00 inserted after it (the reader removes each).
Bytes unsynchronise(const Bytes& bytes);

// The whole tag: its header (`flags`: 0x80 for an unsynchronised tag, whose
// frames must then be passed through unsynchronise), the frames, 64 bytes of
// padding.
Bytes tag(unsigned version, std::uint8_t flags, const Bytes& frames);

// The frames one after another.
Bytes concat(const std::vector<Bytes>& parts);

}  // namespace larkspin::test::id3v2
