#pragma once
// How many bytes a zlib stream inflates to, counted only up to a limit and
// thrown away as they come: the check that lets a reader which inflates a
// stream whole in memory (TagLib, for compressed ID3v2 frames) be handed only
// streams that stay small. zlib stays inside this module.
#include <cstdint>
#include <span>

namespace larkspin::archive {

struct ZlibMeasure {
    // The bytes the stream inflated to (up to where it ended or broke), or
    // limit + 1 when it went past the limit; inflating stops there.
    std::uint64_t bytes = 0;
    bool past_limit = false;
    // The stream is not zlib data or breaks before its end.
    bool damaged = false;
};

// Inflates `stream` (zlib format: header, deflate data, Adler-32) into a small
// scratch buffer, at most limit + 1 bytes. Pure; any thread.
ZlibMeasure measure_zlib(std::span<const std::uint8_t> stream, std::uint64_t limit);

}  // namespace larkspin::archive
