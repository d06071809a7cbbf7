#pragma once
// The tag information of DSD files for the library scan: the DSF metadata
// pointer, DSDIFF comments, edited-master artist and title, and the ID3v2 tag
// either container carries. All of them move the source.
#include <cstdint>
#include <optional>
#include <string>

#include "core/audio_format/dsd/metadata.hpp"
#include "core/media/read_seek.hpp"

namespace larkspin::dsd {

// The tags of a DSF or DSDIFF file; I/O errors are returned.
media::Result<DsdTags> read_file_tags(media::ReadSeek& source, bool is_dsdiff);

// The tags of a DSDIFF file: "COMT" (first non-blank comment as the title while
// none is set), "DIIN" (edited-master artist and title) and "ID3 " chunks in file
// order, later values replacing earlier ones. A file that is not DSDIFF gives
// empty tags; only I/O errors are errors.
media::Result<DsdTags> read_dff_tags(media::ReadSeek& source);

// The ID3v2 tag the DSF header points to (empty tags for a pointer of 0).
media::Result<DsdTags> read_dsf_tags(media::ReadSeek& source);

// The first comment of a "COMT" body that is UTF-8 and not blank, trimmed.
// Never fails: an unreadable chunk gives none.
std::optional<std::string> read_dff_comment(media::ReadSeek& source, std::uint64_t chunk_size);

// Walks the sub-chunks of a "DIIN" body up to `end` (absolute): "DIAR" sets the
// artist, "DITI" the title.
media::Result<void> read_dff_edited_master(media::ReadSeek& source, std::uint64_t end, DsdTags& tags);

// The length-counted text of a "DIAR" or "DITI" body, trimmed; none when blank,
// not UTF-8 or unreadable.
std::optional<std::string> read_counted_text(media::ReadSeek& source, std::uint64_t chunk_size);

}  // namespace larkspin::dsd
