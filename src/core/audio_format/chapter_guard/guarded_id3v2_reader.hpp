#pragma once
// The ID3v2 metadata reader registered in place of the framework's own: it reads
// the tag into memory, refuses it when its chapter frames nest, and otherwise lets
// the framework's reader parse the copy.
#include "core/media/probe.hpp"

namespace larkspin::audio_format::chapter_guard {

// Made fresh by the probe for each tag it reads; one thread at a time.
class GuardedId3v2Reader final : public media::MetadataReader {
public:
    // Reads the header and its declared size (no extended-header allowance) and
    // leaves the source after them. Errors: I/O errors of the source, an
    // unexpected end when the tag is cut short, decode "id3v2: nested chapter
    // frames", and the framework reader's errors.
    media::Result<media::MetadataRevision> read_all(media::MediaSource& source) override;
};

}  // namespace larkspin::audio_format::chapter_guard
