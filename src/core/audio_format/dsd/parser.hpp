#pragma once
// The DSF and DSDIFF header parsers. Both read from any seekable source, start by
// seeking to offset 0 and read headers only (the DSDIFF walk seeks over the audio).
#include <tl/expected.hpp>

#include "core/audio_format/dsd/header.hpp"
#include "core/media/read_seek.hpp"
#include "core/media/channels.hpp"

namespace larkspin::dsd {

// Leaves the source at the start of the audio data. Besides the container's own
// refusals, a block size of 0 and a block frame above 65,536 bytes are refused
// as malformed: playback could neither de-interleave nor read such a file.
tl::expected<DsdHeader, DsdError> parse_dsf_header(media::ReadSeek& source);

// Leaves the source after the last chunk read; the caller seeks to data_offset.
tl::expected<DsdHeader, DsdError> parse_dff_header(media::ReadSeek& source);

// The channel positions of the file, falling back to the default layout for its
// channel count.
channels::Layout channel_layout(const DsdHeader& header);

}  // namespace larkspin::dsd
