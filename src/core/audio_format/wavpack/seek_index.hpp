#pragma once
// The seek index of a WavPack file: the frame groups' first frames and byte
// offsets, built lazily by hopping from header to header and only as far as a
// seek needs.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/media/media_source.hpp"

namespace larkspin::audio_format::wavpack {

struct SeekEntry {
    std::uint64_t first_frame = 0;
    std::uint32_t frames = 0;
    std::uint64_t offset = 0;  // byte position of the group's first block
};

// Owned by the reader; one thread at a time.
class SeekIndex {
public:
    explicit SeekIndex(std::uint64_t data_start) : next_scan_(data_start) {}

    // Scans on from where the last scan stopped until an entry covers `target` or
    // the blocks run out. Moves the source; header refusals are returned.
    media::Result<void> extend_to(media::MediaSource& source, std::uint64_t target);

    // The last entry whose first frame is at or before `target`.
    std::optional<SeekEntry> find(std::uint64_t target) const;

    bool complete() const { return !more_; }
    const std::vector<SeekEntry>& entries() const { return entries_; }

private:
    bool reaches(std::uint64_t target) const;

    std::vector<SeekEntry> entries_;
    bool more_ = true;
    std::uint64_t next_scan_;
};

}  // namespace larkspin::audio_format::wavpack
