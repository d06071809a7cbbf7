#pragma once
// A byte source that keeps the last few aligned blocks it read from another
// source. Tag readers jump between a file's header and its tags with many small
// reads; served from a few 64 KiB blocks they cost a handful of reads of the file
// instead of one system call each.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/media/read_seek.hpp"

namespace larkspin::media {

class BlockCacheReader final : public ReadSeek {
public:
    static constexpr std::size_t kBlockSize = 65'536;
    static constexpr std::size_t kBlocks = 4;

    // `source` must outlive this reader and not be moved by anyone else while it
    // is used; reading starts at offset 0.
    explicit BlockCacheReader(ReadSeek& source);

    Result<std::size_t> read(std::span<std::uint8_t> buffer) override;
    Result<std::uint64_t> seek(Whence whence, std::int64_t offset) override;
    std::optional<std::uint64_t> byte_length() override;

private:
    struct Block {
        std::uint64_t index = 0;
        std::vector<std::uint8_t> bytes;  // shorter than kBlockSize only at the end
        std::uint64_t last_use = 0;
        bool filled = false;
    };

    Result<const Block*> block(std::uint64_t index);
    Result<std::size_t> read_direct(std::span<std::uint8_t> buffer);

    ReadSeek& source_;
    std::array<Block, kBlocks> blocks_;
    std::uint64_t position_ = 0;
    std::uint64_t uses_ = 0;
    std::optional<std::uint64_t> length_;
};

}  // namespace larkspin::media
