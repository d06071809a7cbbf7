#pragma once
// The 32-byte WavPack block header, the rules every reader of a header applies
// before it trusts one, and the walk over a block's sub-blocks.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/media/error.hpp"

namespace larkspin::audio_format::wavpack {

inline constexpr std::size_t kHeaderLen = 32;
// Largest block size field a header may carry (the whole block is this + 8 bytes).
inline constexpr std::uint32_t kMaxBlockSize = 0xFFFF8;
inline constexpr std::uint32_t kMinBlockSize = 24;
inline constexpr std::uint16_t kMinVersion = 0x402;
inline constexpr std::uint16_t kMaxVersion = 0x410;
inline constexpr std::uint32_t kMaxBlockSamples = 131072;

namespace flag {
inline constexpr std::uint32_t kBytesPerSample = 0x3;  // bytes per sample minus 1
inline constexpr std::uint32_t kMono = 0x4;
inline constexpr std::uint32_t kFloat = 0x80;
inline constexpr std::uint32_t kInitialBlock = 0x800;
inline constexpr std::uint32_t kFinalBlock = 0x1000;
inline constexpr int kShiftLsb = 13;
inline constexpr std::uint32_t kShiftMask = 0x1F;
inline constexpr int kRateLsb = 23;
inline constexpr std::uint32_t kRateMask = 0xF;
inline constexpr std::uint32_t kFalseStereo = 0x40000000;
inline constexpr std::uint32_t kDsd = 0x80000000;
inline constexpr std::uint32_t kHybrid = 0x00000008 | 0x00000040 | 0x00000200 | 0x00000400 | 0x20000000;
}  // namespace flag

// Rate index 15 means the rate is given in a sub-block.
inline constexpr std::uint32_t kRateInSubBlock = 15;

namespace sub_block_id {
inline constexpr std::uint8_t kChannelInfo = 0x0D;
inline constexpr std::uint8_t kSampleRate = 0x27;
inline constexpr std::uint8_t kIdMask = 0x3F;
inline constexpr std::uint8_t kOddSize = 0x40;
inline constexpr std::uint8_t kLarge = 0x80;
}  // namespace sub_block_id

struct BlockHeader {
    std::uint32_t block_size = 0;              // bytes after the size field
    std::uint16_t version = 0;
    std::optional<std::uint64_t> total_samples;  // none when unknown
    std::uint64_t block_index = 0;             // first frame of the block
    std::uint32_t block_samples = 0;           // frames in the block (0: no audio)
    std::uint32_t flags = 0;
    std::uint32_t checksum = 0;

    std::uint32_t bytes_per_sample() const { return (flags & flag::kBytesPerSample) + 1; }
    std::uint32_t shift() const { return (flags >> flag::kShiftLsb) & flag::kShiftMask; }
    std::uint32_t rate_index() const { return (flags >> flag::kRateLsb) & flag::kRateMask; }
    bool is_float() const { return (flags & flag::kFloat) != 0; }
    bool is_final() const { return (flags & flag::kFinalBlock) != 0; }
    bool is_initial() const { return (flags & flag::kInitialBlock) != 0; }
    // Channels the block carries: 1 for a mono block without false stereo, else 2.
    std::uint32_t block_channels() const {
        return (flags & flag::kMono) != 0 && (flags & flag::kFalseStereo) == 0 ? 1 : 2;
    }
    std::size_t whole_size() const { return static_cast<std::size_t>(block_size) + 8; }
    std::uint64_t end_frame() const { return block_index + block_samples; }
};

bool has_marker(std::span<const std::uint8_t> bytes);

// The block size field of 32 header bytes, read before anything else is trusted.
std::uint32_t block_size_field(std::span<const std::uint8_t> header);

// Parses 32 header bytes (the marker is not checked) and applies the acceptance
// rules: a size or block length out of bounds is the invalid-header decode error;
// a version out of range, a DSD or a hybrid block is refused as unsupported with
// its own text.
media::Result<BlockHeader> parse_header(std::span<const std::uint8_t> header);

// True when `error` is one of the three refusals a probe still claims for, so that
// opening the stream tells the user why it cannot be played.
bool is_specific_refusal(const media::Error& error);

struct SubBlock {
    std::uint8_t id_byte = 0;   // id in bits 0-5, with the odd-size and large bits
    std::size_t start = 0;      // offset of the sub-block's id byte in the block
    std::size_t data = 0;       // offset of its data
    std::size_t data_len = 0;   // bytes that count (the padding byte of an odd size excluded)

    std::uint8_t id() const { return id_byte & sub_block_id::kIdMask; }
};

// The sub-blocks of one whole block (header included) in order, or the decode
// error of the first malformed one.
media::Result<std::vector<SubBlock>> sub_blocks(std::span<const std::uint8_t> block);

std::uint32_t read_le32(const std::uint8_t* p);
std::uint16_t read_le16(const std::uint8_t* p);

}  // namespace larkspin::audio_format::wavpack
