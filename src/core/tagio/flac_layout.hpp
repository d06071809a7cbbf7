#pragma once
// Where a FLAC file's metadata blocks lie and where its audio frames begin: the
// one reader of the block chain that the tag writers and the rewrite's guards
// share.
#include <cstdint>
#include <optional>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/error.hpp"

namespace larkspin::tagio {

enum class FlacBlockType : std::uint8_t {
    StreamInfo = 0,
    Padding = 1,
    Application = 2,
    SeekTable = 3,
    VorbisComment = 4,
    CueSheet = 5,
    Picture = 6,
};

struct FlacBlockRef {
    std::uint64_t data_offset = 0;  // just after the block's 4-byte header
    std::uint8_t type = 0;          // without the last-block flag
    std::uint32_t length = 0;
};

struct FlacLayout {
    std::uint64_t marker_offset = 0;  // where "fLaC" lies: 0, or after a leading ID3v2 tag
    std::vector<FlacBlockRef> blocks;
    std::uint64_t audio_offset = 0;   // the end of the last metadata block
};

inline constexpr std::size_t kMaxFlacBlocks = 65536;
inline constexpr const char* kTooManyFlacBlocks = "this FLAC file holds too many metadata blocks to rewrite";

namespace flac_guard {

// None when the file is not FLAC: no "fLaC" marker (at 0 or after a leading
// ID3v2 tag), or a header or block that runs past the end of the file. An I/O
// error, or the invalid-data error kTooManyFlacBlocks past 65,536 blocks.
tl::expected<std::optional<FlacLayout>, IoError> read_layout(int fd);

// Whether read_layout finds a layout; the file's position is at its start after.
tl::expected<bool, IoError> is_flac(int fd);

}  // namespace flac_guard

// The invalid-data error the guards fail with.
IoError flac_invalid_data(std::string text);

}  // namespace larkspin::tagio
