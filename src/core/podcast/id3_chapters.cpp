/*
 * Gathers chapters by walking a tag's frames one header at a time. Each entry point wraps its
 * input in a ByteSource or StreamSource and hands it to read_tag, which needs only size() and
 * read() from them. Both sources refuse a read that would pass their end, so a cut-off tag just
 * ends the walk and the chapters found so far are still returned. Offsets are 64-bit and count
 * from the tag's first byte.
 */
#include "core/podcast/id3_chapters.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>

#include "core/io/byte_order.hpp"
#include "core/io/id3v2_bytes.hpp"
#include "core/tagio/chapter_title.hpp"

namespace larkspin::podcast::id3_chapters {

namespace {

constexpr std::size_t kTagHeader = 10;
constexpr std::size_t kFrameHeader = 10;
constexpr std::size_t kFileBuffer = 8192;
constexpr std::uint8_t kUnsynchronised = 0x80;
constexpr std::uint8_t kExtendedHeader = 0x40;
constexpr std::uint8_t kUnreadableV24 = 0x0F;  // compression, encryption, unsynchronisation, data length
constexpr std::uint8_t kUnreadableV23 = 0xC0;  // compression, encryption

// Random access to the tag's bytes, from a buffer.
class ByteSource {
public:
    explicit ByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t size() const { return bytes_.size(); }
    bool read(std::uint64_t at, std::span<std::uint8_t> out) {
        // Comparing with the remainder avoids at + out.size(), which could wrap for a large
        // offset.
        if (at > bytes_.size() || out.size() > bytes_.size() - at) return false;
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at), out.size(), out.begin());
        return true;
    }

private:
    std::span<const std::uint8_t> bytes_;
};

// Random access to the tag's bytes, from a seekable stream.
class StreamSource {
public:
    explicit StreamSource(std::istream& in) : in_(in) {
        // A failure bit left by earlier use would make seekg do nothing. A stream that cannot tell
        // its end gets size 0, so read_tag finds no header.
        in_.clear();
        in_.seekg(0, std::ios::end);
        const auto end = in_.tellg();
        size_ = end < 0 ? 0 : static_cast<std::uint64_t>(end);
    }
    std::uint64_t size() const { return size_; }
    bool read(std::uint64_t at, std::span<std::uint8_t> out) {
        if (at > size_ || out.size() > size_ - at) return false;
        // An earlier short read leaves the stream failed, and the seek needs it cleared.
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(at));
        in_.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
        return static_cast<std::size_t>(in_.gcount()) == out.size();
    }

private:
    std::istream& in_;
    std::uint64_t size_ = 0;
};

bool is_id_char(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool is_frame_id(std::span<const std::uint8_t, 4> id) { return std::all_of(id.begin(), id.end(), is_id_char); }

// A position that looks like the next frame's start, or like the padding after
// the last frame.
template <class Source>
bool frame_id_at(Source& src, std::uint64_t at) {
    std::array<std::uint8_t, 4> id{};
    if (!src.read(at, id)) return false;
    return id[0] == 0 || is_frame_id(id);
}

// The frame size of version 2.4: syncsafe as written, but some writers put plain
// numbers there; the reading whose end lands on a frame start wins.
template <class Source>
std::uint64_t v24_frame_size(Source& src, std::uint64_t frame_at, std::span<const std::uint8_t> size_bytes) {
    const std::uint32_t plain = io::be32(size_bytes, 0);
    const auto syncsafe = id3::synchsafe_to_u32(size_bytes);
    if (!syncsafe) return plain;
    if (*syncsafe == plain) return plain;
    const std::uint64_t body_at = frame_at + kFrameHeader;
    // Example: the bytes 00 00 01 00 are 128 as syncsafe and 256 as plain. With the frame at 10
    // the body starts at 20, so 148 and 276 are probed, and plain wins only if 276 fits and 148
    // does not. A position past the bytes at hand counts as not fitting; when neither fits,
    // syncsafe stands.
    if (!frame_id_at(src, body_at + *syncsafe) && frame_id_at(src, body_at + plain)) return plain;
    return *syncsafe;
}

template <class Source>
std::vector<Chapter> read_tag(Source& src, std::size_t budget) {
    std::array<std::uint8_t, kTagHeader> header{};
    if (!src.read(0, header)) return {};
    if (header[0] != 'I' || header[1] != 'D' || header[2] != '3') return {};
    const std::uint8_t version = header[3];
    if (version != 3 && version != 4) return {};
    const std::uint8_t flags = header[5];
    // Sizes and bodies are used as they stand, with no step to undo unsynchronisation, so such a
    // tag is left unread.
    if ((flags & kUnsynchronised) != 0) return {};
    const auto tag_size = id3::synchsafe_to_u32(std::span(header).subspan(6, 4));
    if (!tag_size) return {};
    const bool v24 = version == 4;
    const std::uint64_t tag_end = kTagHeader + std::uint64_t{*tag_size};

    std::uint64_t at = kTagHeader;
    if ((flags & kExtendedHeader) != 0) {
        std::array<std::uint8_t, 4> ext{};
        if (!src.read(kTagHeader, ext)) return {};
        if (v24) {
            // In version 2.4 this size counts its own four bytes, in 2.3 it does not: a stored 6
            // puts the first frame at 16 in the former and at 20 in the latter.
            const auto size = id3::synchsafe_to_u32(ext);
            if (!size) return {};
            at += *size;
        } else {
            at += std::uint64_t{io::be32(ext, 0)} + 4;
        }
    }

    std::vector<Chapter> chapters;
    std::size_t budget_left = budget;
    std::vector<std::uint8_t> body;
    // The stored tag size leaves out the ten header bytes, so at <= *tag_size means that a whole
    // frame header still fits before tag_end. Even an empty frame moves the walk on by ten bytes.
    for (std::size_t walked = 0; at <= *tag_size && walked < kFramesWalked; ++walked) {
        std::array<std::uint8_t, kFrameHeader> frame{};
        if (!src.read(at, frame)) break;
        // Zero bytes are no frame ID, so reaching the padding ends the walk here.
        if (!is_frame_id(std::span<const std::uint8_t, 4>(frame.data(), 4))) break;
        const auto size_bytes = std::span<const std::uint8_t>(frame).subspan(4, 4);
        const std::uint64_t size = v24 ? v24_frame_size(src, at, size_bytes) : io::be32(size_bytes, 0);
        const std::uint64_t body_at = at + kFrameHeader;
        if (body_at + size > tag_end) break;
        const bool chap = frame[0] == 'C' && frame[1] == 'H' && frame[2] == 'A' && frame[3] == 'P';
        const std::uint8_t unreadable = v24 ? kUnreadableV24 : kUnreadableV23;
        // A CHAP frame larger than the remaining budget is stepped over without using any of it,
        // so a smaller one further on can still be read.
        if (chap && (frame[9] & unreadable) == 0 && size <= budget_left) {
            // The frame claims its size: held only when the bytes are there.
            if (body_at > src.size() || size > src.size() - body_at) break;  // the tag goes on past the bytes we have
            budget_left -= static_cast<std::size_t>(size);
            body.resize(static_cast<std::size_t>(size));
            if (!src.read(body_at, body)) break;  // the tag goes on past the bytes we have
            if (auto title = id3::chapter_title(body, v24)) {
                chapters.push_back(Chapter{title->start_ms, std::move(title->title)});
                if (chapters.size() >= kChaptersCollected) break;
            }
        }
        at = body_at + size;
    }
    return normalise_chapters(std::move(chapters));
}

}  // namespace

std::vector<Chapter> from_bytes(std::span<const std::uint8_t> bytes, std::size_t budget) {
    ByteSource src(bytes);
    return read_tag(src, budget);
}

std::vector<Chapter> from_reader(std::istream& in, std::size_t budget) {
    StreamSource src(in);
    return read_tag(src, budget);
}

std::vector<Chapter> from_file(const std::filesystem::path& path) {
    std::array<char, kFileBuffer> buffer{};
    std::ifstream in;
    // Set before open, since implementations may ignore a buffer given later; declared before the
    // stream so that it outlives it.
    in.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    in.open(path, std::ios::binary);
    if (!in) return {};
    return from_reader(in, kChapterByteBudget);
}

}  // namespace larkspin::podcast::id3_chapters
