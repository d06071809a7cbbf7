#pragma once
// The text chunks of an AIFF file ("NAME", "AUTH", "(c) ", "ANNO"), which
// TagLib's AIFF reader passes over, as a tag of their own.
#include <optional>

#include <taglib/tiostream.h>

#include "core/scanner/tags/file_tags.hpp"

namespace larkspin::scanner::tags {

// None when the file has none of these chunks (or is not an AIFF form).
std::optional<Tag> aiff_text_tag(TagLib::IOStream& stream);

}  // namespace larkspin::scanner::tags
