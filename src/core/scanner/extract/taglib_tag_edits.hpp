#pragma once
// One tag edit applied to the in-memory tags of each tag family (ID3v2, Vorbis
// comments, MP4 items, APEv2, RIFF INFO), keeping what the edit must not touch:
// popularimeter frames, the Vorbis vendor, "ENCODER" and rating comments, MP4
// rating atoms. TagLib-facing: included only by the tag writers' sources.
#include <taglib/apetag.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4tag.h>
#include <taglib/tpropertymap.h>
#include <taglib/xiphcomment.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/tagio/flac_blocks.hpp"
#include "core/tagio/tag_edit.hpp"

namespace larkspin::scanner::extract {

// The field edit on a format's generic properties. `combined_numbers`: the
// format holds a number and its total in one "n/total" item (ID3v2, MP4).
// `id3_ids`: the MusicBrainz ids go to ID3v2 frames, not to properties.
void apply_field_edit(TagLib::PropertyMap& properties, const tagio::FieldsEdit& edit, bool combined_numbers,
                      bool id3_ids);

void edit_id3v2_tag(TagLib::ID3v2::Tag& tag, const tagio::TagEdit& edit);

// The MusicBrainz ids that `edit` carries, in a format's generic properties: a
// single id as one value, an artist or album-artist id list as one value per id.
// Only the kinds the edit carries are touched, so ids read from the file stay
// unless the user changed them; a blank value removes the kind.
void write_musicbrainz_ids(TagLib::PropertyMap& properties, const tagio::FieldMap& edit);

// The MusicBrainz ids that `edit` carries, in the frames MusicBrainz's tag
// mapping names: a user text frame per id kind (its old frame removed under any
// letter case), the recording id as the MusicBrainz UFID. A blank value removes
// the frame. Part of every ID3v2 field edit.
namespace id3_frames {
void set_musicbrainz_ids(TagLib::ID3v2::Tag& tag, const tagio::FieldMap& edit);
}  // namespace id3_frames

// The tag's frames as version 2.`major` (3 or 4) stores them, without header or
// padding; empty for a tag without frames.
std::vector<std::uint8_t> id3v2_frame_bytes(TagLib::ID3v2::Tag& tag, std::uint8_t major);
void edit_xiph_comment(TagLib::Ogg::XiphComment& tag, const tagio::TagEdit& edit);
void edit_mp4_tag(TagLib::MP4::Tag& tag, const tagio::TagEdit& edit);
void edit_ape_tag(TagLib::APE::Tag& tag, const tagio::TagEdit& edit);
// Field edits only (INFO chunks hold no pictures, ratings or lyrics).
void edit_info_tag(TagLib::RIFF::Info::Tag& tag, const tagio::TagEdit& edit);

// The tag's first front cover picture, as a cover edit would write it.
std::optional<tagio::CoverEdit> id3v2_front_cover(const TagLib::ID3v2::Tag& tag);

// Vorbis comment pictures of type front cover and "other" removed.
void remove_cover_pictures(TagLib::Ogg::XiphComment& tag);

// The FLAC file's Vorbis comments to edit: its own; made from its ID3v2 tag
// when it has none but that; else new and empty.
TagLib::Ogg::XiphComment& flac_comments_to_edit(TagLib::FLAC::File& file);

// FLAC pictures: the front cover (and "other") replaced, every other kept.
void replace_flac_cover(TagLib::FLAC::File& file, const tagio::CoverEdit& cover);

// The (key, value) pairs of Vorbis comments, empty values left out, in the
// order the tag library writes them (pictures included, as their comments).
std::vector<std::pair<std::string, std::string>> comment_pairs(const TagLib::Ogg::XiphComment& tag);

// The comments as the FLAC block writer takes them (vendor, every pair in order);
// none when they carry pictures, which only a full save writes.
std::optional<tagio::VorbisComments> block_comments(TagLib::Ogg::XiphComment& tag);

}  // namespace larkspin::scanner::extract
