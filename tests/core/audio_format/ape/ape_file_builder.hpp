#pragma once
// Hand-built Monkey's Audio files for the tests: real descriptors, headers and
// seek tables around frames of marker bytes (frame i is filled with the byte
// i + 1), which the fake frame decoder of the tests understands.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace larkspin::audio_format::ape::test {

inline void put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

struct ApeLayout {
    std::uint16_t version = 3990;  // below 3980: the old single header
    std::uint16_t level = 2000;
    std::uint16_t flags = 0;
    std::uint16_t channels = 2;
    std::uint16_t bits = 16;  // new layout only; the old one takes it from the flags
    std::uint32_t rate = 44100;
    std::uint32_t blocks_per_frame = 73728;  // new layout only
    std::uint32_t final_blocks = 1000;
    std::uint32_t total_frames = 3;
    std::uint32_t frame_bytes = 101;  // compressed bytes per frame (odd, so frames start off word boundaries)
    std::uint32_t descriptor_bytes = 52;
    std::uint32_t header_bytes = 24;
    std::uint32_t wav_header_bytes = 44;
    std::uint32_t terminating_bytes = 0;
    std::optional<std::vector<std::uint32_t>> seek_table;  // default: the frames' real offsets
    std::optional<std::uint32_t> seek_table_bytes;          // default: 4 per entry
    std::optional<std::uint64_t> frame_data_bytes;          // default: the frames' real length
    std::vector<std::uint8_t> junk;                         // bytes before "MAC "
    const char* magic = "MAC ";
};

// Offsets of the frames from the start of the Monkey's Audio data.
inline std::vector<std::uint32_t> frame_offsets(const ApeLayout& l, std::uint32_t first) {
    std::vector<std::uint32_t> offsets;
    for (std::uint32_t i = 0; i < l.total_frames; ++i) offsets.push_back(first + i * l.frame_bytes);
    return offsets;
}

inline std::vector<std::uint8_t> build_ape(const ApeLayout& l) {
    std::vector<std::uint8_t> b(l.junk);
    const std::size_t table_entries = l.seek_table ? l.seek_table->size() : l.total_frames;
    const std::uint32_t table_bytes = l.seek_table_bytes.value_or(static_cast<std::uint32_t>(table_entries * 4));
    std::vector<std::uint8_t> head;  // everything from the magic to the first frame
    head.insert(head.end(), l.magic, l.magic + 4);
    put16(head, l.version);
    std::uint32_t first = 0;
    if (l.version >= 3980) {
        first = l.descriptor_bytes + l.header_bytes + table_bytes + l.wav_header_bytes;
        const std::uint64_t data = l.frame_data_bytes.value_or(std::uint64_t{l.total_frames} * l.frame_bytes);
        put16(head, 0);
        put32(head, l.descriptor_bytes);
        put32(head, l.header_bytes);
        put32(head, table_bytes);
        put32(head, l.wav_header_bytes);
        put32(head, static_cast<std::uint32_t>(data));
        put32(head, static_cast<std::uint32_t>(data >> 32));
        put32(head, l.terminating_bytes);
        head.resize(head.size() + 16, 0xAB);  // MD5
        head.resize(l.descriptor_bytes, 0);
        put16(head, l.level);
        put16(head, l.flags);
        put32(head, l.blocks_per_frame);
        put32(head, l.final_blocks);
        put32(head, l.total_frames);
        put16(head, l.bits);
        put16(head, l.channels);
        put32(head, l.rate);
        head.resize(l.descriptor_bytes + l.header_bytes, 0);
        auto table = l.seek_table.value_or(frame_offsets(l, first));
        for (std::size_t i = 0; i < table_bytes / 4; ++i) put32(head, i < table.size() ? table[i] : 0);
        head.resize(head.size() + l.wav_header_bytes, 'W');
    } else {
        const bool peak = l.flags & 0x4;
        const bool seek_count = l.flags & 0x10;
        const bool wav = !(l.flags & 0x20);
        first = 32 + (peak ? 4 : 0) + (seek_count ? 4 : 0) + (wav ? l.wav_header_bytes : 0) + table_bytes;
        put16(head, l.level);
        put16(head, l.flags);
        put16(head, l.channels);
        put32(head, l.rate);
        put32(head, l.wav_header_bytes);
        put32(head, l.terminating_bytes);
        put32(head, l.total_frames);
        put32(head, l.final_blocks);
        if (peak) put32(head, 12345);
        if (seek_count) put32(head, table_bytes / 4);
        if (wav) head.resize(head.size() + l.wav_header_bytes, 'W');
        auto table = l.seek_table.value_or(frame_offsets(l, first));
        for (std::size_t i = 0; i < table_bytes / 4; ++i) put32(head, i < table.size() ? table[i] : 0);
    }
    b.insert(b.end(), head.begin(), head.end());
    for (std::uint32_t i = 0; i < l.total_frames; ++i) b.resize(b.size() + l.frame_bytes, static_cast<std::uint8_t>(i + 1));
    b.resize(b.size() + l.terminating_bytes, 'T');
    return b;
}

// An ID3v2.4 tag of `size` body bytes, with the footer flag when asked.
inline std::vector<std::uint8_t> id3_tag(std::uint32_t size, bool footer) {
    std::vector<std::uint8_t> t{'I', 'D', '3', 4, 0, static_cast<std::uint8_t>(footer ? 0x10 : 0)};
    for (int shift : {21, 14, 7, 0}) t.push_back(static_cast<std::uint8_t>((size >> shift) & 0x7F));
    t.resize(10 + size, 'x');
    if (footer) {
        const std::uint8_t foot[10] = {'3', 'D', 'I', 4, 0, 0x10, t[6], t[7], t[8], t[9]};
        t.insert(t.end(), foot, foot + 10);
    }
    return t;
}

inline void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace larkspin::audio_format::ape::test
