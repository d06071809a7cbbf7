#pragma once
// The framework's ID3v2 metadata reader: the text frames of a tag at the start of
// a stream (versions 2.2 to 2.4) become one metadata revision.
#include <cstdint>
#include <span>

#include "core/media/probe.hpp"

namespace larkspin::media::tag_readers {

class Id3v2Reader final : public MetadataReader {
public:
    // Reads the tag at the source's position and leaves the source just after
    // it (and after its footer, when it has one).
    Result<MetadataRevision> read_all(MediaSource& source) override;
};

// The text frames of a tag's body (after the 10-byte header, unsynchronisation
// already undone where the tag as a whole uses it).
MetadataRevision parse_id3v2_frames(std::span<const std::uint8_t> body, int major_version);

}  // namespace larkspin::media::tag_readers
