#pragma once
// Whether a re-read file's tags no longer hold the texts that looked misdecoded
// in its stored rows: then the file is rewritten in full, even though its
// content did not change, so the repaired spellings replace the stored ones.
#include <string>
#include <vector>

#include "core/scanner/extract/extracted_track.hpp"

namespace larkspin::scan::folder {

// True when a non-empty flagged text occurs (case-sensitively) in none of the
// record's title, artist, album title and album artist (empty or absent fields
// take no part; the title always does), or when an empty flagged text stands for
// a title from the file name and the record's title no longer comes from it.
bool name_missing_from_tags(const std::vector<std::string>& flagged, const scanner::extract::ExtractedTrack& record);

}  // namespace larkspin::scan::folder
