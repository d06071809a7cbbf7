#pragma once
// Lyrics into an audio file's tags, the tag destination of saving: which lyrics
// item a document of each format goes to in each container, the write through
// the general tag writer, and the synced-lyrics keys brought in line after it.
// Blocking file work: call on the blocking pool.
#include <filesystem>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/lyrics/format.hpp"

namespace larkspin::lyrics::save {

enum class TagWriteOutcome : std::uint8_t {
    Written,  // the file was changed
    Skipped,  // the container cannot hold this format; the file is untouched
};

// TTML goes only into containers with a general lyrics item (APE, FLAC, MP4,
// Ogg Vorbis, Opus, Speex, WavPack); blank content removes the lyrics; any other
// text becomes the unsynchronised lyrics, and LRC texts also the "SYNCEDLYRICS"
// copy. A failure of the synced-key pass is only logged. The error is the tag
// writer's sentence.
tl::expected<TagWriteOutcome, std::string> write_lyrics_to_tags(const std::filesystem::path& path,
                                                                std::string_view content, Format format);

}  // namespace larkspin::lyrics::save
