#pragma once
// ID3v2 frames and ID3v1 fields as tag items: text frames under their frame id,
// user texts as "TXXX:" and their description, POPM as binary (e-mail, a zero
// byte, the rating byte, the play counter), APIC frames as pictures.
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>

#include "core/scanner/tags/file_tags.hpp"

namespace larkspin::scanner::tags {

Tag id3v2_to_tag(const TagLib::ID3v2::Tag& source);
Tag id3v1_to_tag(const TagLib::ID3v1::Tag& source);

}  // namespace larkspin::scanner::tags
