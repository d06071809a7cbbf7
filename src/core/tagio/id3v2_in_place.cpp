/*
 * Takes the frames out of an encoded tag, builds a tag around frames, and writes such a tag over
 * the old one at the start of a file. The in-place write pads the new tag to the old length, so
 * the byte after the tag keeps its offset. Every condition that rules this out is tested before
 * the single write.
 */
#include "core/tagio/id3v2_in_place.hpp"

#include <array>
#include <cstring>

#include "core/io/id3v2_bytes.hpp"
#include "core/tagio/fd_io.hpp"

namespace larkspin::tagio {

namespace {

constexpr std::size_t kId3HeaderSize = 10;
constexpr std::uint8_t kId3FooterFlag = 0x10;
constexpr std::uint32_t kId3MaxSize = 0x0FFFFFFF;  // 28 bits of a syncsafe size

// Version 2.4 holds 7 bits in each size byte, version 2.3 all 8: the bytes 00 00 02 01 mean 257 in
// the first and 513 in the second.
std::uint32_t id3_frame_size(const std::uint8_t* p, std::uint8_t major) {
    if (major >= 4) return syncsafe_u32(p);
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void put_syncsafe(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>((v >> 21) & 0x7F);
    p[1] = static_cast<std::uint8_t>((v >> 14) & 0x7F);
    p[2] = static_cast<std::uint8_t>((v >> 7) & 0x7F);
    p[3] = static_cast<std::uint8_t>(v & 0x7F);
}

}  // namespace

std::span<const std::uint8_t> id3v2_frames_of(std::span<const std::uint8_t> tag) {
    if (tag.size() < kId3HeaderSize || std::memcmp(tag.data(), "ID3", 3) != 0) return {};
    const std::uint8_t major = tag[3];
    // The header may declare more than the span holds, so the walk stops at whichever end comes
    // first.
    const std::size_t end = std::min<std::size_t>(tag.size(), kId3HeaderSize + syncsafe_u32(tag.data() + 6));
    std::size_t at = kId3HeaderSize;
    while (at + kId3HeaderSize <= end && tag[at] != 0) {
        const std::size_t next = at + kId3HeaderSize + id3_frame_size(tag.data() + at + 4, major);
        // A frame that would run past the end is left out whole; `at` only ever moves to the end
        // of a complete frame.
        if (next > end) break;
        at = next;
    }
    return tag.subspan(kId3HeaderSize, at - kId3HeaderSize);
}

std::vector<std::uint8_t> encode_id3v2(std::span<const std::uint8_t> frames, std::uint8_t major, std::size_t padding) {
    const std::size_t body = frames.size() + padding;
    // A larger body would lose its top bits in put_syncsafe, so the caller gets an empty vector
    // instead.
    if (body > kId3MaxSize) return {};
    std::vector<std::uint8_t> out(kId3HeaderSize + body, 0);
    std::memcpy(out.data(), "ID3", 3);
    out[3] = major;
    put_syncsafe(out.data() + 6, static_cast<std::uint32_t>(body));
    std::memcpy(out.data() + kId3HeaderSize, frames.data(), frames.size());
    return out;
}

tl::expected<bool, IoError> write_id3v2_in_place(int fd, std::span<const std::uint8_t> frames, std::uint8_t major) {
    std::array<std::uint8_t, kId3HeaderSize> head{};
    auto got = read_exact_at(fd, 0, head);
    if (!got) return tl::unexpected(std::move(got.error()));
    // A syncsafe byte never has its high bit set, so a header with such a size byte counts as no
    // tag.
    const bool has_tag = *got && std::memcmp(head.data(), "ID3", 3) == 0 && head[6] < 0x80 && head[7] < 0x80 &&
                         head[8] < 0x80 && head[9] < 0x80;
    if (!has_tag) return false;
    if ((head[5] & kId3FooterFlag) != 0 || frames.empty()) return false;
    const std::size_t old_length = kId3HeaderSize + syncsafe_u32(head.data() + 6);
    if (kId3HeaderSize + frames.size() > old_length) return false;
    // The length check above keeps this subtraction from wrapping. An old tag of 1034 bytes and
    // 600 bytes of frames leave 424 bytes of padding.
    const auto encoded = encode_id3v2(frames, major, old_length - kId3HeaderSize - frames.size());
    if (encoded.size() != old_length) return false;
    if (auto written = write_at(fd, 0, encoded); !written) return tl::unexpected(std::move(written.error()));
    return true;
}

}  // namespace larkspin::tagio
