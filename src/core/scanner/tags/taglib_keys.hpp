#pragma once
// The generic field of each format's own keys: ID3v2 frame ids and user text
// descriptions, MP4 atoms and freeform names, APE item keys, RIFF INFO ids.
// Keys that map to no field give Unknown.
#include <string_view>

#include "core/scanner/tags/file_tags.hpp"

namespace larkspin::scanner::tags {

ItemField id3v2_frame_field(std::string_view frame_id);
// The description of a "TXXX" frame, compared without regard to ASCII case.
ItemField id3v2_user_text_field(std::string_view description);
// A four-character MP4 atom ("\xA9nam", "aART").
ItemField mp4_atom_field(std::string_view atom);
// The name of a freeform "----" atom ("MusicBrainz Artist Id", "LABEL").
ItemField mp4_freeform_field(std::string_view name);
ItemField ape_key_field(std::string_view key);
ItemField riff_info_field(std::string_view id);

}  // namespace larkspin::scanner::tags
