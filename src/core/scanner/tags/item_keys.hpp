#pragma once
// The Vorbis comment name of each generic tag field, and the field of a Vorbis
// comment name. Custom-tag collection files every generic item under this one
// name, so a composer stored as an ID3v2 frame, an MP4 atom or a Vorbis comment
// becomes the same key.
#include <optional>
#include <string_view>

#include "core/scanner/tags/file_tags.hpp"

namespace larkspin::scanner {

// "COMPOSER", "ALBUMARTIST", "MUSICBRAINZ_ARTISTID" …; none for a field without a
// Vorbis comment name (and for Unknown).
std::optional<std::string_view> vorbis_comment_name(ItemField field);

// The generic field of a Vorbis comment name, compared without regard to ASCII
// case; Unknown for a name that maps to none.
ItemField field_for_vorbis_name(std::string_view name);

}  // namespace larkspin::scanner
