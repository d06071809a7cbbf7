#pragma once
// One tag edit applied to the frames of a DSF file's ID3v2 block, in the order
// the block writer runs them: the edit, then what a version 2.2 or 2.3 block
// keeps of the year and of several genres. Also the reading and the rendering
// of a version 2.3 block with its frames as they are stored. TagLib-facing:
// included only by the tag writers' sources.
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>

#include <cstdint>
#include <vector>

#include "core/tagio/tag_edit.hpp"

namespace larkspin::scanner::extract::id3_frames {

// Edits the frames in memory. Fields go through the ID3v2 field edit, except
// the year: a blank value or one below 1 removes TDRC and TYER; a year from 1
// to 2147483647 leaves the frames alone when the first TDRC frame is a date of
// that year, otherwise TDRC becomes a date of only that year; a text that is
// no whole number leaves them alone. A track or disc number or total below 1
// removes the number's frame, respectively the total, as a blank value does.
// Covers, ratings and lyrics as every ID3v2 writer does them.
void apply_edit(TagLib::ID3v2::Tag& frames, const tagio::TagEdit& edit);

// For a field edit that carries a year, on a block of version 2.2 or 2.3 only:
// TYER set to the year of the first TDRC frame when that is a date (then, on
// version 2.2, every TDRC removed); every TYER removed when there is no such
// date.
void year_for_old_versions(TagLib::ID3v2::Tag& frames, const tagio::TagEdit& edit, unsigned version);

// On a block of version 2.2 or 2.3 only: a first TCON frame holding several
// values holds them as one, joined with "; ".
void join_genres_for_old_versions(TagLib::ID3v2::Tag& frames, unsigned version);

// The frame reader for version 2.3 blocks that keeps each frame's id as
// stored: the tag library's own one turns TYER into TDRC and drops TDAT, TIME
// and the like, so an edit would lose the block's own date frames.
const TagLib::ID3v2::FrameFactory& stored_frame_factory();

// The frames as version 2.3 stores them, in list order, without header or
// padding. The tag library's own version 2.3 rendering rewrites TDRC as TYER
// and genres as numeric references; this one writes every frame as it is
// (text in Latin-1 or UTF-16, sizes as plain 32-bit numbers).
std::vector<std::uint8_t> render_version_3(const TagLib::ID3v2::Tag& frames);

}  // namespace larkspin::scanner::extract::id3_frames
