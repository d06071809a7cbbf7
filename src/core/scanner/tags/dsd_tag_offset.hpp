#pragma once
// Where the ID3v2 tag of a DSD file lies: DSF files point at it from their
// header, DSDIFF files hold it in an "ID3 " chunk. Shared by the tag reader and
// the compressed-frame guard, which must look at the same tag. Moves the source.
#include <cstdint>
#include <optional>

#include "core/media/read_seek.hpp"

namespace larkspin::scanner::tags {

// The offset the DSF header's metadata pointer holds; none when it holds 0 or
// the header cannot be read.
std::optional<std::uint64_t> dsf_id3_offset(media::ReadSeek& source);

// The content offset of the first "ID3 " chunk of a DSDIFF file; none without.
std::optional<std::uint64_t> dff_id3_offset(media::ReadSeek& source);

}  // namespace larkspin::scanner::tags
