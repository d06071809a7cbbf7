#pragma once
// MP4 "ilst" atoms as tag items under their atom names ("\xA9nam", "aART"), a
// freeform atom as "----:" mean ":" name; flags and numbers as decimal text,
// "trkn"/"disk" as number and total, "covr" as pictures.
#include <taglib/mp4tag.h>

#include "core/scanner/tags/file_tags.hpp"

namespace larkspin::scanner::tags {

Tag mp4_to_tag(const TagLib::MP4::Tag& source);

}  // namespace larkspin::scanner::tags
