/*
 * Serves small reads from four cached blocks and sends reads of a block or more straight to the
 * source. The reader keeps its own position and places the source anew before each load, so where
 * the source stands between calls does not matter. Cached blocks are not compared with the source
 * again, so its bytes must not change meanwhile.
 */
#include "core/media/block_cache_reader.hpp"

#include <algorithm>
#include <cstring>

namespace larkspin::media {

BlockCacheReader::BlockCacheReader(ReadSeek& source) : source_(source) {}

std::optional<std::uint64_t> BlockCacheReader::byte_length() {
    if (!length_) length_ = source_.byte_length();
    return length_;
}

// The returned pointer holds until a later call reuses that block. A block never filled has stamp
// 0 and is taken before a used one; otherwise the one unused the longest is replaced.
Result<const BlockCacheReader::Block*> BlockCacheReader::block(std::uint64_t index) {
    Block* oldest = &blocks_[0];
    for (auto& candidate : blocks_) {
        if (candidate.filled && candidate.index == index) {
            candidate.last_use = ++uses_;
            return &candidate;
        }
        if (!candidate.filled || candidate.last_use < oldest->last_use) oldest = &candidate;
    }
    // Marked empty before loading, so a failed seek or read cannot leave new bytes under the old
    // index.
    oldest->filled = false;
    oldest->bytes.resize(kBlockSize);
    if (auto at = source_.seek(Whence::Start, static_cast<std::int64_t>(index * kBlockSize)); !at)
        return tl::unexpected(at.error());
    auto got = read_fully(source_, oldest->bytes);
    if (!got) return tl::unexpected(got.error());
    oldest->bytes.resize(*got);
    oldest->index = index;
    oldest->filled = true;
    oldest->last_use = ++uses_;
    return oldest;
}

// Whole tags and pictures are read in one piece; they pass the cache by.
Result<std::size_t> BlockCacheReader::read_direct(std::span<std::uint8_t> buffer) {
    if (auto at = source_.seek(Whence::Start, static_cast<std::int64_t>(position_)); !at)
        return tl::unexpected(at.error());
    auto got = read_fully(source_, buffer);
    if (!got) return tl::unexpected(got.error());
    position_ += *got;
    return *got;
}

Result<std::size_t> BlockCacheReader::read(std::span<std::uint8_t> buffer) {
    if (buffer.size() >= kBlockSize) return read_direct(buffer);
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        auto cached = block(position_ / kBlockSize);
        if (!cached) {
            // Bytes already copied are returned first; the error comes up if the next read hits it
            // again.
            if (filled > 0) break;
            return tl::unexpected(cached.error());
        }
        const auto& bytes = (*cached)->bytes;
        const std::size_t offset = static_cast<std::size_t>(position_ % kBlockSize);
        if (offset >= bytes.size()) break;  // the end of the source
        // A read may span two blocks: 10 bytes at 65530 take 6 from block 0 and 4 from block 1.
        const std::size_t n = std::min(buffer.size() - filled, bytes.size() - offset);
        std::memcpy(buffer.data() + filled, bytes.data() + offset, n);
        filled += n;
        position_ += n;
        if (bytes.size() < kBlockSize && offset + n == bytes.size()) break;
    }
    return filled;
}

Result<std::uint64_t> BlockCacheReader::seek(Whence whence, std::int64_t offset) {
    std::int64_t base = 0;
    if (whence == Whence::Current) {
        base = static_cast<std::int64_t>(position_);
    } else if (whence == Whence::End) {
        const auto length = byte_length();
        if (!length) {
            // With no length reported, the end position is asked of the source once and kept.
            auto end = source_.seek(Whence::End, 0);
            if (!end) return tl::unexpected(end.error());
            length_ = *end;
        }
        base = static_cast<std::int64_t>(*length_);
    }
    auto target = seek_target(base, offset);
    // A refused target leaves the position as it was.
    if (target) position_ = *target;
    return target;
}

}  // namespace larkspin::media
