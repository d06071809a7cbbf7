#pragma once
// Most-significant-bit-first reading of AAC configuration bits. Reading past the
// end gives zero bits and marks the reader as overrun, so callers that must
// refuse short input check `overrun()` once at the end.
#include <cstddef>
#include <cstdint>
#include <span>

namespace larkspin::audio_format::aac {

class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint32_t read(unsigned bits);  // at most 32
    bool read_flag() { return read(1) != 0; }
    void skip(std::size_t bits);
    // Skips to the next byte boundary, counted from the start of the bytes.
    void byte_align() { pos_ = (pos_ + 7) / 8 * 8; }

    std::size_t position() const { return pos_; }
    std::size_t bits_left() const { return pos_ >= bytes_.size() * 8 ? 0 : bytes_.size() * 8 - pos_; }
    bool overrun() const { return pos_ > bytes_.size() * 8; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

}  // namespace larkspin::audio_format::aac
