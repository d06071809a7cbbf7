#pragma once
// The guard in front of TagLib for compressed ID3v2 frames. TagLib inflates a
// compressed frame whole in memory, however large it turns out to be, so a tag
// of a few hundred kilobytes can make it allocate gigabytes. Before TagLib reads
// a tag's body, the tag is walked as TagLib will walk it (frames inside chapter
// frames too), each compressed frame is inflated here into a small scratch
// buffer and counted, and a frame that would take the tag past its budget is
// hidden from TagLib: its flags are patched to say "encrypted", which TagLib
// keeps as an opaque frame without inflating it, and which no tag field is read
// from. The tag reader's stream applies the guard to every tag header TagLib
// reads (tags::ReadSeekStream); the tag writers, which hand TagLib a path,
// refuse such a file first.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/media/patched_reader.hpp"
#include "core/media/read_seek.hpp"

namespace larkspin::scanner::tags {

// What all compressed frames of one tag may inflate to together. The largest
// frame a tag legitimately holds is a cover picture, which the program's own
// tag writers keep below 16 MiB; the same budget for the whole tag lets one such
// cover through compressed, and stops a bomb after 16 MiB of inflating.
inline constexpr std::uint64_t kCompressedFramesBudget = 16'777'216;

struct SkippedFrame {
    std::string id;            // "APIC", "TIT2" …
    // Of the frame's header in the file (in an unsynchronised 2.3 tag, where the
    // tag reads it once unsynchronisation is undone).
    std::uint64_t offset = 0;
    std::string reason;        // for the log
};

struct CompressedFramesGuard {
    std::vector<SkippedFrame> skipped;
    std::vector<media::BytePatch> patches;  // what hides them; empty when nothing is skipped
};

// The guard of the tag TagLib reads from the file in `source` (moving it): at
// the file's start, in the ID3 chunk of a WAV or AIFF file, or where a DSD file
// points; a file without one, or a tag that is not 2.3 or 2.4 (2.2 frames are
// never compressed), gives nothing to skip. Only a failed seek or read is an
// error; a malformed tag gives what was found before the point where TagLib
// would stop too.
media::Result<CompressedFramesGuard> guard_compressed_frames(media::ReadSeek& source);

// The same for the tag whose header starts at `tag_start`, wherever a reader
// found it (offsets in the result are the file's).
media::Result<CompressedFramesGuard> guard_compressed_frames_at(media::ReadSeek& source, std::uint64_t tag_start);

// The same for a whole tag held in memory (a DSF file's block), hidden in place.
void hide_compressed_frame_bombs(std::vector<std::uint8_t>& tag);

// For the tag writers and the readers that hand TagLib a file by its path (where
// no stream of ours stands in front of it): refuses a file whose tag holds a frame the
// guard would hide, before TagLib opens it, with "the ID3v2 tag holds a
// compressed <id> frame that is left alone: <reason>". A file that cannot be
// read passes (TagLib's own open then fails as it would). Blocking.
tl::expected<void, std::string> refuse_compressed_frame_bombs(const std::filesystem::path& path);

}  // namespace larkspin::scanner::tags
