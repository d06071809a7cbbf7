#pragma once
// Reads the header of a Monkey's Audio file: a leading ID3v2 tag and junk are
// passed over, then the descriptor and header (or the old single header), the
// seek table and the stored WAV header are read.
#include "core/audio_format/ape/stream_info.hpp"
#include "core/media/media_source.hpp"

namespace larkspin::audio_format::ape {

// The decode error every refused header is reported as.
inline constexpr const char* kInvalidFileHeader = "ape: invalid file header";

// Reads from the start of `source` (whatever its position). A header the reader
// refuses is the decode error "ape: invalid file header"; failed reads and seeks
// are the source's I/O errors.
media::Result<ApeStreamInfo> read_header(media::MediaSource& source);

}  // namespace larkspin::audio_format::ape
