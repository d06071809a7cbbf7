/*
 * Finds the frame group to start from for a target frame. extend_to() grows a list of groups by
 * reading block headers and hopping over the bodies, keeping its scan position between calls, and
 * find() then searches that list. The search relies on entries being in frame order, which is the
 * order the blocks have in the file.
 */
#include "core/audio_format/wavpack/seek_index.hpp"

#include <algorithm>
#include <array>

#include "core/audio_format/wavpack/block_header.hpp"
#include "core/audio_format/wavpack/texts.hpp"

namespace larkspin::audio_format::wavpack {

bool SeekIndex::reaches(std::uint64_t target) const {
    if (entries_.empty()) return false;
    const auto& last = entries_.back();
    // The end is exclusive: an entry at 1000 with 500 frames reaches 1499, not 1500. A target at
    // the stream's very end therefore scans until the blocks run out.
    return target < last.first_frame + last.frames;
}

media::Result<void> SeekIndex::extend_to(media::MediaSource& source, std::uint64_t target) {
    while (more_ && !reaches(target)) {
        if (auto at = source.seek(media::Whence::Start, static_cast<std::int64_t>(next_scan_)); !at)
            return tl::unexpected(at.error());
        std::array<std::uint8_t, kHeaderLen> head{};
        if (auto got = source.read_exact(head); !got) {
            // Running out of bytes is a normal end of the scan; other read errors leave more_ set,
            // so a later call tries the same position again.
            if (!got.error().is_unexpected_eof()) return tl::unexpected(got.error());
            more_ = false;
            break;
        }
        if (!has_marker(head)) {
            more_ = false;
            break;
        }
        if (block_size_field(head) > kMaxBlockSize) return tl::unexpected(media::Error::decode(text::kInvalidBlockHeader));
        auto header = parse_header(head);
        if (!header) return tl::unexpected(header.error());
        // One entry per group: blocks that continue a group or hold no samples are hopped over
        // without being recorded.
        if (header->block_samples > 0 && header->is_initial())
            entries_.push_back({header->block_index, header->block_samples, next_scan_});
        next_scan_ += header->whole_size();
    }
    return {};
}

std::optional<SeekEntry> SeekIndex::find(std::uint64_t target) const {
    auto after = std::upper_bound(entries_.begin(), entries_.end(), target,
                                  [](std::uint64_t t, const SeekEntry& e) { return t < e.first_frame; });
    // Nothing starts at or before the target, or the list is empty; stepping back from here would
    // leave the vector.
    if (after == entries_.begin()) return std::nullopt;
    return *(after - 1);
}

}  // namespace larkspin::audio_format::wavpack
