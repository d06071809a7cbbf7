#pragma once
// An in-memory byte source over bytes it owns: a tag read into memory, handed to
// a parser that wants a seekable source.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/media/read_seek.hpp"

namespace larkspin::tagio {

// Used by one thread at a time.
class ByteCursor final : public media::ReadSeek {
public:
    explicit ByteCursor(std::vector<std::uint8_t> bytes)
        : owned_(std::move(bytes)), data_(owned_.data()), size_(owned_.size()) {}
    // Over `size` bytes of a buffer it takes (filled by the caller, who had no use
    // for zeroing it first).
    ByteCursor(std::unique_ptr<std::uint8_t[]> bytes, std::size_t size)
        : buffer_(std::move(bytes)), data_(buffer_.get()), size_(size) {}
    ByteCursor(ByteCursor&&) = delete;
    ByteCursor& operator=(ByteCursor&&) = delete;

    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

    media::Result<std::size_t> read(std::span<std::uint8_t> buffer) override;
    // Positions beyond the end are allowed (reads there give 0).
    media::Result<std::uint64_t> seek(media::Whence whence, std::int64_t offset) override;
    std::optional<std::uint64_t> byte_length() override { return size_; }

private:
    std::vector<std::uint8_t> owned_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    const std::uint8_t* data_;
    std::size_t size_;
    std::uint64_t position_ = 0;
};

}  // namespace larkspin::tagio
