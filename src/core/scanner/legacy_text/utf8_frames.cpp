/*
 * Reads the ten-byte tag header, loads the whole tag body into memory and walks its frames,
 * collecting file offsets of encoding bytes. The reader functions turn such offsets into one-byte
 * patches for a PatchedReader. The search leaves the source moved, so a borrowed reader must be
 * rewound before a view is laid over it.
 */
#include "core/scanner/legacy_text/utf8_frames.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "core/base/utf8_valid.hpp"
#include "core/io/id3v2_bytes.hpp"
#include "core/media/claimed_read.hpp"

namespace larkspin::scanner::utf8_frames {
namespace {

// Bounds the memory a declared size can claim; a larger tag yields no offsets.
constexpr std::uint32_t kFramesMaxTagSize = 16U * 1024 * 1024;

bool frames_id_char(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Walks the frames of one tag body.
std::vector<std::uint64_t> frames_walk(const std::vector<std::uint8_t>& body, unsigned version) {
    std::vector<std::uint64_t> found;
    const std::size_t size = body.size();
    std::size_t p = 0;
    while (p + 10 <= size) {
        const std::uint8_t* id = body.data() + p;
        // A zero byte where an id should start marks the padding after the last frame.
        if (id[0] == 0) break;
        if (!std::all_of(id, id + 4, frames_id_char)) break;
        const std::uint8_t* s = body.data() + p + 4;
        std::uint64_t frame_size = 0;
        if (version == 4) {
            // Version 2.4 stores seven bits per size byte, 2.3 eight: 00 00 02 01 means 257 in the
            // former and 513 in the latter.
            const auto syncsafe = id3::synchsafe_to_u32(std::span(s, 4));
            if (!syncsafe) break;
            frame_size = *syncsafe;
        } else {
            frame_size = (std::uint64_t{s[0]} << 24) | (std::uint64_t{s[1]} << 16) | (std::uint64_t{s[2]} << 8) | s[3];
        }
        const std::uint64_t end = p + 10 + frame_size;
        // A frame reaching past the body ends the walk, but offsets already found are kept.
        if (end > size) break;
        const std::uint8_t format_flags = body[p + 9];
        // These bits mark grouping, compression, encryption, and in 2.4 unsynchronisation or a
        // length field. With one set, the first content byte need not be a plain encoding byte.
        const bool flags_ok = version == 4 ? (format_flags & 0x4F) == 0 : format_flags < 0x20;
        // The size test must precede the read of body[p + 10]: a last frame without content would
        // otherwise be read past the body's end.
        const bool candidate = id[0] == 'T' && std::memcmp(id, "TXXX", 4) != 0 && frame_size >= 2 && flags_ok &&
                               body[p + 10] == 3;
        if (candidate) {
            const std::string_view text(reinterpret_cast<const char*>(body.data() + p + 11), frame_size - 1);
            // p counts from the body, so the offset adds ten bytes of tag header and ten of frame
            // header. For the first frame, p = 0 gives file offset 20.
            if (!base::is_valid_utf8(text)) found.push_back(p + 20);
        }
        p = end;
    }
    return found;
}

}  // namespace

media::Result<std::vector<std::uint64_t>> find_invalid_utf8_frames(media::ReadSeek& source) {
    if (auto at = source.seek(media::Whence::Start, 0); !at) return tl::unexpected(at.error());
    std::array<std::uint8_t, 10> header{};
    auto got = media::read_fully(source, header);
    if (!got || *got != header.size()) return std::vector<std::uint64_t>{};
    // Flag bits from 0x40 up mean an extended header or unsynchronisation; either would break the
    // direct mapping from body position to file offset.
    if (std::memcmp(header.data(), "ID3", 3) != 0 || (header[3] != 3 && header[3] != 4) || header[5] >= 0x40)
        return std::vector<std::uint64_t>{};
    const auto tag_size = id3::synchsafe_to_u32(std::span(header).subspan(6, 4));
    if (!tag_size || *tag_size > kFramesMaxTagSize) return std::vector<std::uint64_t>{};
    std::vector<std::uint8_t> body;
    auto body_got = media::append_up_to(source, body, *tag_size);
    if (!body_got || *body_got != *tag_size) return std::vector<std::uint64_t>{};
    return frames_walk(body, header[3]);
}

namespace {

std::vector<media::BytePatch> zeroed_at(const std::vector<std::uint64_t>& offsets) {
    std::vector<media::BytePatch> patches;
    patches.reserve(offsets.size());
    for (const std::uint64_t offset : offsets) patches.push_back({offset, 0});
    return patches;
}

}  // namespace

media::Result<std::unique_ptr<media::PatchedReader>> Utf8FramesReader::create(std::unique_ptr<media::ReadSeek> file,
                                                                              std::vector<std::uint64_t> offsets) {
    return media::PatchedReader::create(std::move(file), zeroed_at(offsets));
}

std::unique_ptr<media::PatchedReader> Utf8FramesReader::over(media::ReadSeek& reader, std::vector<std::uint64_t> offsets) {
    return media::PatchedReader::over(reader, zeroed_at(offsets));
}

}  // namespace larkspin::scanner::utf8_frames
