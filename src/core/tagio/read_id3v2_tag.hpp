#pragma once
// The guarded ID3v2 tag reader: reads one tag into memory, refuses it when its
// chapter frames nest, and otherwise hands it to the ID3v2 parser.
#include <cstdint>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/media/metadata.hpp"
#include "core/media/read_seek.hpp"

namespace larkspin::tagio {

struct Id3v2Tag {
    std::vector<std::uint8_t> bytes;   // the tag as read: header, body (and any extended-header allowance)
    media::MetadataRevision frames;    // the text frames the parser found
};

struct Id3v2TagError {
    // NoTag lets writers start from an empty tag instead of failing.
    enum class Kind : std::uint8_t { Io, NoTag, Nested, Parse };
    Kind kind = Kind::Io;
    std::string text;

    static constexpr const char* kNoTagText = "no ID3v2 tag here";
};

// Reads the tag at the source's position; the source is left after what was read.
tl::expected<Id3v2Tag, Id3v2TagError> read_id3v2_tag(media::ReadSeek& source);

}  // namespace larkspin::tagio
