#pragma once
// ID3v2 text frames that declare UTF-8 but hold other bytes (legacy East Asian
// text, most often), and a view of the file in which their encoding byte reads as
// 0 (ISO-8859-1), so the tag reader takes their bytes as Latin-1 characters and
// the text repair can decode them afterwards.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/media/patched_reader.hpp"
#include "core/media/read_seek.hpp"

namespace larkspin::scanner::utf8_frames {

// The absolute offsets of the encoding bytes of the leading ID3v2.3/2.4 tag's
// text frames ("T…", not "TXXX", no format flags) whose encoding byte is 3 and
// whose text is not UTF-8, ascending. Moves the source; only a failed seek to the
// start is an error: anything malformed gives the offsets found before it.
media::Result<std::vector<std::uint64_t>> find_invalid_utf8_frames(media::ReadSeek& source);

// The patching view: the listed encoding bytes read as 0 (see
// media::PatchedReader). Used by one thread for one retry of one file.
struct Utf8FramesReader {
    // Over a file it owns (closed with the reader), starting where the file
    // stands; fails when the file's position cannot be asked.
    static media::Result<std::unique_ptr<media::PatchedReader>> create(std::unique_ptr<media::ReadSeek> file,
                                                                       std::vector<std::uint64_t> offsets);
    // Over a borrowed reader (the network library's), which the caller has
    // rewound to 0 and which nothing else uses while the view exists.
    static std::unique_ptr<media::PatchedReader> over(media::ReadSeek& reader, std::vector<std::uint64_t> offsets);
};

}  // namespace larkspin::scanner::utf8_frames
