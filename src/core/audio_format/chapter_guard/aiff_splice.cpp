/*
 * Presents head bytes, a range of the source and tail bytes as one continuous stream. A single
 * position runs over all three; read subtracts the lengths of the regions already passed to find
 * where it falls, and seek changes only that position, leaving the source to be moved by the next
 * read that needs it.
 */
#include "core/audio_format/chapter_guard/aiff_splice.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

namespace larkspin::audio_format::chapter_guard {

AiffSplice::AiffSplice(std::unique_ptr<media::MediaSource> source, std::vector<std::uint8_t> head,
                       std::uint64_t sound_offset, std::uint64_t sound_len, std::vector<std::uint8_t> tail)
    : source_(std::move(source)),
      head_(std::move(head)),
      sound_offset_(sound_offset),
      sound_len_(sound_len),
      tail_(std::move(tail)) {}

media::Result<std::size_t> AiffSplice::read(std::span<std::uint8_t> buffer) {
    if (buffer.empty()) return 0;
    std::uint64_t p = position_;
    // A read stops at the end of its region, so callers must expect short reads: with a 20-byte
    // head, 100 bytes asked for at position 15 give 5.
    if (p < head_.size()) {
        auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), head_.size() - p));
        std::memcpy(buffer.data(), head_.data() + p, n);
        position_ += n;
        return n;
    }
    p -= head_.size();
    if (p < sound_len_) {
        std::uint64_t want_at = sound_offset_ + p;
        // The source is moved only when it is not known to be at the wanted byte, so sequential
        // reads cost no seeks; after a failure its place counts as unknown and the next read seeks
        // again.
        if (source_at_ != want_at) {
            auto at = source_->seek(media::Whence::Start, static_cast<std::int64_t>(want_at));
            if (!at) {
                source_at_.reset();
                return tl::unexpected(at.error());
            }
        }
        auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), sound_len_ - p));
        auto got = source_->read(buffer.first(want));
        if (!got) {
            source_at_.reset();
            return got;
        }
        source_at_ = want_at + *got;
        position_ += *got;
        return *got;
    }
    p -= sound_len_;
    if (p < tail_.size()) {
        auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), tail_.size() - p));
        std::memcpy(buffer.data(), tail_.data() + p, n);
        position_ += n;
        return n;
    }
    return 0;
}

media::Result<std::uint64_t> AiffSplice::seek(media::Whence whence, std::int64_t offset) {
    std::uint64_t base = whence == media::Whence::Start ? 0 : whence == media::Whence::Current ? position_ : total();
    auto invalid = [] { return tl::unexpected(media::Error::io(media::IoKind::InvalidInput, "invalid seek to a negative or overflowing position")); };
    if (offset < 0) {
        // Adding 1 before negating keeps the lowest 64-bit value from overflowing: -1 becomes 1
        // and the minimum becomes 2^63.
        auto back = static_cast<std::uint64_t>(-(offset + 1)) + 1;
        if (back > base) return invalid();
        position_ = base - back;
    } else {
        auto forward = static_cast<std::uint64_t>(offset);
        if (forward > std::numeric_limits<std::uint64_t>::max() - base) return invalid();
        position_ = base + forward;
    }
    return position_;
}

}  // namespace larkspin::audio_format::chapter_guard
