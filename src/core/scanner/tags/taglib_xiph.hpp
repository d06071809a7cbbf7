#pragma once
// Vorbis comments (Ogg streams and FLAC) as tag items under their field names,
// with the pictures of FLAC picture blocks and METADATA_BLOCK_PICTURE comments.
#include <taglib/flacpicture.h>
#include <taglib/tlist.h>
#include <taglib/xiphcomment.h>

#include "core/scanner/tags/file_tags.hpp"

namespace larkspin::scanner::tags {

Tag xiph_to_tag(const TagLib::Ogg::XiphComment& source, const TagLib::List<TagLib::FLAC::Picture*>& pictures);

Picture flac_picture(const TagLib::FLAC::Picture& source);

}  // namespace larkspin::scanner::tags
