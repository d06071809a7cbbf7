/*
 * Gathers bits one at a time, most significant first, and lets the position run past the data so
 * that overrun() can report it afterwards.
 */
#include "core/audio_format/aac/bit_reader.hpp"

namespace larkspin::audio_format::aac {

std::uint32_t BitReader::read(unsigned bits) {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < bits; ++i, ++pos_) {
        std::size_t byte = pos_ / 8;
        unsigned bit = 0;
        if (byte < bytes_.size()) bit = (bytes_[byte] >> (7 - pos_ % 8)) & 1u;
        value = (value << 1) | bit;
    }
    return value;
}

void BitReader::skip(std::size_t bits) { pos_ += bits; }

}  // namespace larkspin::audio_format::aac
