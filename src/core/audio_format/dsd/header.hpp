#pragma once
// What the DSF and DSDIFF header parsers hand to playback and to the library
// scan: where the one-bit audio lies, how it is interleaved and its rate.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/media/error.hpp"

namespace larkspin::dsd {

// One DSDIFF channel identifier ("SLFT", "C   ", …).
using ChannelId = std::array<char, 4>;

enum class DsdLayout : std::uint8_t { Mono, Stereo, Multichannel };

struct DsdHeader {
    // DSDIFF: the identifiers of the CHNL sub-chunk (possibly empty); DSF: the
    // channel type number of the fmt chunk.
    std::variant<std::vector<ChannelId>, std::uint32_t> channel_info;
    // DSF: bytes per channel in one block of the block-interleaved data; absent
    // for DSDIFF, whose data is byte-interleaved.
    std::optional<std::uint32_t> block_size;
    std::uint64_t sample_count = 0;  // one-bit samples per channel
    std::uint64_t data_offset = 0;   // file offset of the first audio byte
    std::uint64_t data_length = 0;   // bytes of audio data
    std::uint32_t sample_rate = 0;   // DSD rate in Hz
    DsdLayout layout = DsdLayout::Stereo;
    std::uint8_t channel_count = 0;
    bool is_dff = false;
    bool lsb_first = false;  // the first sample of each byte is its least significant bit
};

struct DsdError {
    enum class Kind : std::uint8_t { Io, BadMagic, Malformed, UnsupportedSampleRate, UnsupportedChannelCount };

    Kind kind = Kind::Malformed;
    std::string text;                      // Io: the error's text; Malformed: the fixed text
    std::array<std::uint8_t, 4> magic{};  // BadMagic: the four bytes read
    std::uint32_t value = 0;              // UnsupportedSampleRate / UnsupportedChannelCount

    static DsdError io(const media::Error& err) { return {Kind::Io, err.display(), {}, 0}; }
    static DsdError malformed(std::string text) { return {Kind::Malformed, std::move(text), {}, 0}; }

    // "io: …", "not a DSD container (bad magic [82, 73, 70, 70])", "malformed: …",
    // "unsupported sample rate N Hz", "unsupported channel count N".
    std::string display() const;
};

// The parsers' refusal, under the name playback uses for it.
using DsdHeaderError = DsdError;

// True for the five DSD rates both containers may declare (DSD64 to DSD1024).
bool is_supported_rate(std::uint32_t rate);

// The layout for a channel count of 1 to 8.
DsdLayout layout_for_channels(std::uint32_t channels);

// Bytes of one whole frame: one byte per channel (DSDIFF) or one block per
// channel (DSF). Every read, seek and position of DSD playback is a multiple.
std::uint64_t frame_unit(const DsdHeader& header);

}  // namespace larkspin::dsd
