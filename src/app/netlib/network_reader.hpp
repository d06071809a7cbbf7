#pragma once
// A file on a network source as a readable, seekable byte source: reads are
// served from the byte ranges already fetched, and a read outside them fetches
// the missing bytes through the source's time-limited reads. The scan fetches
// the head and tail ahead so that fingerprinting and tag reading cost no further
// requests. One thread at a time, like every byte source.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/media/read_seek.hpp"
#include "core/netlib/backend.hpp"

namespace larkspin::netlib {

class LiveNetworkSource;

class NetworkReader final : public media::ReadSeek {
public:
    // `path` is the file's path inside the source, `size` its listed length.
    NetworkReader(std::shared_ptr<LiveNetworkSource> source, std::string path, std::uint64_t size);

    // The bytes [offset, offset + count) (fewer at the end of the file) read from
    // the share; not kept.
    NetResult<std::vector<std::uint8_t>> fetch(std::uint64_t offset, std::uint64_t count) const;
    // Keeps fetched bytes that start at `offset`, for later reads.
    void keep_range(std::uint64_t offset, std::vector<std::uint8_t> bytes);
    // Fetches and keeps [offset, offset + count).
    NetResult<void> prefetch(std::uint64_t offset, std::uint64_t count);

    media::Result<std::size_t> read(std::span<std::uint8_t> buffer) override;
    media::Result<std::uint64_t> seek(media::Whence whence, std::int64_t offset) override;
    std::optional<std::uint64_t> byte_length() override { return size_; }

    std::uint64_t size() const noexcept { return size_; }
    const std::string& path() const noexcept { return path_; }

private:
    // The kept range holding `position`, if any.
    const std::pair<const std::uint64_t, std::vector<std::uint8_t>>* range_at(std::uint64_t position) const;

    std::shared_ptr<LiveNetworkSource> source_;
    std::string path_;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
    std::map<std::uint64_t, std::vector<std::uint8_t>> ranges_;  // by start offset
};

// The smallest request a read outside the kept ranges makes, so a reader that
// walks a file in small steps does not ask the share once per step.
inline constexpr std::uint64_t kReaderMinFetch = 64 * 1024;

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
