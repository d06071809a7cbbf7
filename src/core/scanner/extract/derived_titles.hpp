#pragma once
// What the scan's writer would otherwise derive from a read file's titles and
// credit (the split credit with its keys and pinyin, the title's and album's
// pinyin, the album's key), made on the thread that read the file: the writer is
// the scan's one serial stage, and these transliterations and foldings cost it
// more than the rows they go into.
#include "core/scanner/extract/extracted_track.hpp"

namespace larkspin::scanner::extract {

void derive_for_writer(ExtractedTrack& record);

}  // namespace larkspin::scanner::extract
