#pragma once
// APEv2 items under their keys as written ("Album Artist", "Cover Art (Front)"):
// text values (several joined with NUL), binary values and locators. Pictures
// are left to the caller, which decodes the cover-art items itself.
#include <taglib/apetag.h>
#include <taglib/infotag.h>

#include "core/scanner/tags/file_tags.hpp"

namespace larkspin::scanner::tags {

Tag ape_to_tag(const TagLib::APE::Tag& source);

// RIFF INFO fields under their four-character ids ("IART").
Tag riff_info_to_tag(const TagLib::RIFF::Info::Tag& source);

}  // namespace larkspin::scanner::tags
