#pragma once
// The buffered media source stream the probe and the format readers read from. It
// wraps a byte source with a read buffer, so that the probe can look ahead and
// then return to where it looked, and so that readers pay one system call per
// buffer rather than per field.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/media/read_seek.hpp"

namespace larkspin::media {

// Owned by the format reader that reads it (one thread at a time).
class MediaSource {
public:
    static constexpr std::size_t kDefaultBufferLen = 65536;

    explicit MediaSource(std::unique_ptr<ReadSeek> source, std::size_t buffer_len = kDefaultBufferLen);

    // Buffered read at the current position; 0 at the end.
    Result<std::size_t> read(std::span<std::uint8_t> out);
    // Fills `out` completely or fails with an unexpected-end-of-file error.
    Result<void> read_exact(std::span<std::uint8_t> out);
    Result<std::uint64_t> seek(Whence whence, std::int64_t offset);
    std::uint64_t position() const { return buffer_start_ + cursor_; }
    std::optional<std::uint64_t> byte_length();
    bool is_seekable() const { return source_->is_seekable(); }

    // The next bytes without consuming them: up to `len` bytes, fewer only at the
    // end of the source. The view stays valid until the next call on the source.
    Result<std::span<const std::uint8_t>> peek(std::size_t len);

    // Keeps at least `len` bytes behind the position in the buffer, so a seek back
    // by that much does not touch the source.
    void ensure_seek_back(std::size_t len) { seek_back_ = std::max(seek_back_, len); }

    ReadSeek& inner() { return *source_; }
    std::unique_ptr<ReadSeek> into_inner() { return std::move(source_); }

private:
    Result<std::size_t> fill_more(std::size_t want);

    std::unique_ptr<ReadSeek> source_;
    std::vector<std::uint8_t> buffer_;
    std::size_t buffer_len_;
    std::uint64_t buffer_start_ = 0;  // absolute position of buffer_[0]
    std::size_t cursor_ = 0;          // read position inside buffer_
    std::size_t seek_back_ = 0;
};

}  // namespace larkspin::media
