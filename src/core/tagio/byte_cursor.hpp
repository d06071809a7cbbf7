#pragma once
// An in-memory byte source over bytes it owns: a tag read into memory, handed to
// a parser that wants a seekable source.
#include <vector>

#include "core/media/read_seek.hpp"

namespace larkspin::tagio {

// Used by one thread at a time.
class ByteCursor final : public media::ReadSeek {
public:
    explicit ByteCursor(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    media::Result<std::size_t> read(std::span<std::uint8_t> buffer) override;
    // Positions beyond the end are allowed (reads there give 0).
    media::Result<std::uint64_t> seek(media::Whence whence, std::int64_t offset) override;
    std::optional<std::uint64_t> byte_length() override { return bytes_.size(); }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint64_t position_ = 0;
};

}  // namespace larkspin::tagio
