#pragma once
// The containers TagLib has no reader for: raw AAC (ADTS) with a leading ID3v2
// tag, DSF with its ID3v2 tag at the end and DSDIFF with an "ID3 " chunk. Their
// headers are read with our own parsers; the ID3v2 tag with TagLib's.
#include <taglib/tiostream.h>

#include "core/media/read_seek.hpp"
#include "core/scanner/tags/taglib_formats.hpp"

namespace larkspin::scanner::tags {

// `stream` reads `source`; both stand for the same bytes.
FormatRead read_raw_aac(TagLib::IOStream& stream, media::ReadSeek& source);
FormatRead read_dsd(Container container, TagLib::IOStream& stream, media::ReadSeek& source);

}  // namespace larkspin::scanner::tags
