#pragma once
// FFmpeg files each Vorbis comment of an Ogg or FLAC stream into a dictionary
// that it searches once per comment (twice, with a second pass that renames
// keys), so its time grows with the square of the comment count: 100,000
// comments cost minutes. A long list is therefore screened from the demuxer:
// its count reads as zero to FFmpeg (the Ogg page checksums mended to match),
// and the comments are read here in one pass instead. A short list is left to
// FFmpeg, which also takes chapters, pictures and a FLAC channel mask from it.
#include <cstdint>
#include <vector>

#include "core/media/media_source.hpp"
#include "core/media/metadata.hpp"

namespace larkspin::media::ffmpeg {

// Bytes the demuxer reads changed; offsets are the source's own.
struct BytePatch {
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> bytes;
};

struct CommentScreen {
    std::vector<BytePatch> patches;  // none: the demuxer reads the stream as it is
    MetadataRevision tags;           // the screened comments, for the reader to publish
};

// Lists with more comments than this are screened; FFmpeg's cost below it is
// a few milliseconds.
inline constexpr std::uint32_t kScreenCommentsAbove = 256;

// Looks at the headers of the Ogg (format id 0x108: Vorbis, Opus and FLAC
// streams) or FLAC (0x109) stream that starts at the source's position and
// seeks back there. Any other format, a source that cannot seek, a stream that
// cannot be read or whose headers run past 64 MiB, and a FLAC stream that is no
// FLAC stream (a STREAMINFO block that is not first or not 34 bytes, a block of
// type 127) gives no patches. Fails when
// a FLAC stream's metadata block claims more bytes than the source holds (a
// decode error, before the demuxer takes room for the claim) and when the seek
// back fails.
Result<CommentScreen> screen_comments(MediaSource& source, std::uint32_t format_id);

}  // namespace larkspin::media::ffmpeg
