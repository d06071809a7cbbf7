#pragma once
// How many bytes of leading ID3v2 tag a file carries, read from the tag header.
#include <cstdint>
#include <optional>

#include "core/media/read_seek.hpp"

namespace larkspin::tagio {

struct Id3HeaderProbe {
    std::uint64_t total_length = 0;  // header + tag body (+ footer when present)
    bool footer = false;
    bool operator==(const Id3HeaderProbe&) const = default;
};

// Reads the 10-byte header at offset 0 (the source is left just after it). None
// when the source is shorter than 10 bytes or holds no valid ID3v2 header; other
// seek and read errors are returned.
media::Result<std::optional<Id3HeaderProbe>> id3_header_probe(media::ReadSeek& source);

}  // namespace larkspin::tagio
