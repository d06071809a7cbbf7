#pragma once
// Reads of a length the file itself claims, from the media sources: the buffer
// grows only as bytes arrive (core/base/claimed_read.hpp), so a tag or block
// claiming more than the file holds costs what the file holds.
#include <cstdint>
#include <vector>

#include "core/media/error.hpp"

namespace larkspin::media {

class MediaSource;
class ReadSeek;

// Appends the next `count` bytes of `source` to `bytes`; when the source ends
// first, the unexpected-end-of-file error of MediaSource::read_exact, with
// `bytes` holding what there was.
Result<void> append_exact(MediaSource& source, std::vector<std::uint8_t>& bytes, std::uint64_t count);

// The next `count` bytes of `source`, read as append_exact reads them.
Result<std::vector<std::uint8_t>> read_exact_bytes(MediaSource& source, std::uint64_t count);

// Appends up to `count` bytes of `source` to `bytes`, fewer only at its end; an
// interrupted read is retried, as read_fully retries it. Answers the count
// appended.
Result<std::uint64_t> append_up_to(ReadSeek& source, std::vector<std::uint8_t>& bytes, std::uint64_t count);

}  // namespace larkspin::media
