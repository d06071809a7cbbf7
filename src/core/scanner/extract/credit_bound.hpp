#pragma once
// How many artists one track may bring into the library. Every credited artist
// costs the scan's writer look-ups, an insert and a search for its picture, all
// inside the write transaction that the user's own writes wait for; a file that
// lists a hundred thousand artists must not hold the database for seconds.
#include <cstddef>
#include <filesystem>

#include "core/scanner/extract/extracted_track.hpp"

namespace larkspin::scanner::extract {

// The largest real credits (a choir's or an orchestra's members, a compilation
// credited name by name) stay well below this, and its costs stay within a few
// milliseconds of the writer's time.
inline constexpr std::size_t kMaxCreditsPerTrack = 256;

// Keeps the first kMaxCreditsPerTrack names of the record's artist credit, and
// the MusicBrainz ids paired with them; logs one warning naming `path` and how
// many names were found when it cuts. A shorter credit is left as it is.
void bound_credits(ExtractedTrack& record, const std::filesystem::path& path);

}  // namespace larkspin::scanner::extract
