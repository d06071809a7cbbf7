#pragma once
// The byte sources over a file on a share, which is never mounted:
// - NetworkReader: seekable, keeps the last 16 ranges it fetched. Playback's
//   readers are tracked (they carry a ReadSlot, so playback can let go of them);
//   the scanner's, the clip probe's and the cover loader's are not.
// - CachingNetworkReader: forward only, fetches ever larger chunks and copies each
//   into the network file cache; the read-ahead thread drains it.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/media/read_seek.hpp"
#include "core/netlib/cache.hpp"
#include "core/netlib/backend.hpp"

namespace larkspin::netlib {

class LiveNetworkSource;
struct ReadSlot;

inline constexpr std::size_t kMaxKeptRanges = 16;
inline constexpr std::uint64_t kReadChunk = 262'144;      // what one read fetches by itself
inline constexpr std::uint64_t kFirstCachingChunk = 65'536;
inline constexpr std::uint64_t kMaxCachingChunk = 1'048'576;
inline constexpr const char* kShorterThanListed = "the file on the share is shorter than listed";

struct FetchedRange {
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> bytes;
};

class NetworkReader final : public larkspin::media::ReadSeek {
public:
    // `slot` null: an untracked reader.
    NetworkReader(std::shared_ptr<LiveNetworkSource> source, std::string path, std::uint64_t size,
                  std::shared_ptr<ReadSlot> slot = nullptr);

    larkspin::media::Result<std::size_t> read(std::span<std::uint8_t> buffer) override;
    // Positions beyond the listed size are accepted.
    larkspin::media::Result<std::uint64_t> seek(larkspin::media::Whence whence, std::int64_t offset) override;
    std::optional<std::uint64_t> byte_length() override { return size_; }

    // The bytes from `offset` (fewer at the end of the file); leaves the position
    // and the kept ranges alone. A tracked reader fails at once while offline or
    // while its source is unusable, and gives up when playback lets go of it.
    larkspin::media::Result<std::vector<std::uint8_t>> fetch(std::uint64_t offset, std::uint64_t length);
    // Keeps a range for later reads; the oldest goes when 16 are kept.
    void keep_range(std::uint64_t offset, std::vector<std::uint8_t> bytes);
    // Fetches and keeps [offset, offset + count) ahead of the reads of an
    // untracked reader (the scan's tag readers, the cover loader).
    NetResult<void> prefetch(std::uint64_t offset, std::uint64_t count);

    std::uint64_t size() const noexcept { return size_; }
    const std::string& path() const noexcept { return path_; }

    const std::vector<FetchedRange>& ranges() const noexcept { return ranges_; }

private:
    const FetchedRange* range_at(std::uint64_t position) const;

    std::shared_ptr<LiveNetworkSource> source_;
    std::string path_;
    std::uint64_t size_;
    std::shared_ptr<ReadSlot> slot_;
    std::uint64_t position_ = 0;
    std::vector<FetchedRange> ranges_;  // oldest first
};

class CachingNetworkReader final : public larkspin::media::ReadSeek {
public:
    CachingNetworkReader(std::shared_ptr<LiveNetworkSource> source, std::string path, std::uint64_t size,
                         std::optional<cache::CacheWriter> writer);

    larkspin::media::Result<std::size_t> read(std::span<std::uint8_t> buffer) override;
    // Only to where it already is: the reader runs front to back once.
    larkspin::media::Result<std::uint64_t> seek(larkspin::media::Whence whence, std::int64_t offset) override;
    std::optional<std::uint64_t> byte_length() override { return size_; }
    bool is_seekable() const override { return false; }

    std::uint64_t next_chunk() const noexcept { return chunk_; }

private:
    std::shared_ptr<LiveNetworkSource> source_;
    std::string path_;
    std::uint64_t size_;
    std::optional<cache::CacheWriter> writer_;
    std::uint64_t position_ = 0;
    std::uint64_t chunk_ = kFirstCachingChunk;
};

namespace reader {

// The input/output error of a network failure: not-found, connection-aborted for
// a released read, other for the rest; the text is the error's display text.
larkspin::media::Error to_io_error(const NetError& error);

// A range read of a tracked reader (15 s budget) that ends with
// NetError::Released once its slot is released, or at the next one-second tick
// after a release was requested. Keeps the slot's in-flight start meanwhile.
NetResult<std::vector<std::uint8_t>> fetch_watched(const std::shared_ptr<LiveNetworkSource>& source,
                                                   const std::string& path, ReadSlot& slot, std::uint64_t offset,
                                                   std::uint64_t count);

}  // namespace reader
}  // namespace larkspin::netlib

namespace larkspin::netlib {

// Files above this size are fetched ahead by their first and last MiB, smaller
// ones whole: the bytes the scan's fingerprint reads, and where tags lie.
inline constexpr std::uint64_t kPrefetchWholeLimit = 2 * 1024 * 1024;
inline constexpr std::uint64_t kPrefetchPart = 1024 * 1024;

// A reader over the file at `path` of `size` listed bytes with its head and tail
// (or all of it) fetched; the share's error when a fetch fails.
NetResult<std::unique_ptr<NetworkReader>> open_prefetched(std::shared_ptr<LiveNetworkSource> source,
                                                          std::string path, std::uint64_t size);

}  // namespace larkspin::netlib
