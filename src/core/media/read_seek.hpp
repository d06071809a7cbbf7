#pragma once
// The readable and seekable byte source every non-DSD playback stream reads from:
// a plain file, a file copied ahead into memory, the network library's reader, or
// the podcast and radio sources of the decoder thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/media/error.hpp"

namespace larkspin::media {

enum class Whence : std::uint8_t { Start, Current, End };

// Used by one thread at a time (the thread that owns the stream reading it).
class ReadSeek {
public:
    virtual ~ReadSeek() = default;

    // Reads up to `buffer.size()` bytes at the current position; 0 only at the end
    // (or for an empty buffer). Errors are Io errors with their kind.
    virtual Result<std::size_t> read(std::span<std::uint8_t> buffer) = 0;

    // Moves the position: from the start, from the current position, or from the
    // end (length + offset). A target before 0 fails with InvalidInput.
    virtual Result<std::uint64_t> seek(Whence whence, std::int64_t offset) = 0;

    // Total length when the source knows it without reading.
    virtual std::optional<std::uint64_t> byte_length() { return std::nullopt; }

    // False for sources that can only be read forward (live streams).
    virtual bool is_seekable() const { return true; }
};

// The position `offset` bytes from `base`: an InvalidInput error "seek before the
// start of the file" for a target below 0 or beyond the 64-bit range. Every
// source that keeps its own position resolves its seeks here.
Result<std::uint64_t> seek_target(std::int64_t base, std::int64_t offset);

// The same for a source whose length or position may lie beyond the signed 64-bit
// range: the target fails only below 0 or beyond the unsigned 64-bit range.
Result<std::uint64_t> seek_from(std::uint64_t base, std::int64_t offset);

// One read that retries an interrupted one: whatever the source has now, so a live
// stream's data reaches its reader as it arrives. 0 only at the end.
Result<std::size_t> read_some(ReadSeek& source, std::span<std::uint8_t> buffer);

// Reads until `buffer` is full or a read returns 0; interrupted reads are retried,
// any other error is returned. Answers the number of bytes read.
Result<std::size_t> read_fully(ReadSeek& source, std::span<std::uint8_t> buffer);

}  // namespace larkspin::media
