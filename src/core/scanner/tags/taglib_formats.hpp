#pragma once
// One container read with TagLib's reader for it: the tags in the order the
// file lists them and the stream properties.
#include <optional>
#include <string>

#include <taglib/tiostream.h>

#include "core/scanner/tags/file_tags.hpp"
#include "core/scanner/tags/taglib_detect.hpp"

namespace larkspin::scanner::tags {

struct FormatRead {
    FileTags tags;
    // TagLib took the file for what its container says; when false the tags are
    // what it found before it gave up.
    bool valid = false;
    // Why the file was refused before TagLib read it (a structure TagLib cannot
    // read safely); every reading mode answers it as the error.
    std::optional<std::string> refusal;
};

// For every container but the DSD ones and raw AAC, which TagLib does not know.
FormatRead read_with_taglib(Container container, TagLib::IOStream& stream);

// The public type of a container.
FileType file_type_of(Container container);

}  // namespace larkspin::scanner::tags
