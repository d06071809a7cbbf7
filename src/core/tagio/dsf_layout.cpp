/*
 * Walks the chunks of a DSF file to find where the audio ends, then puts an ID3v2 block there or
 * over the old one. locate_block measures the chunk sizes and the block offset against the real
 * file length, and the place it returns is the precondition of write_block, which repeats none of
 * those checks.
 */
#include "core/tagio/dsf_layout.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "core/tagio/fd_io.hpp"

namespace larkspin::tagio {

namespace {

constexpr std::uint64_t kDsdChunkSize = 28;
constexpr std::uint64_t kDsfChunkHeader = 12;
constexpr std::uint64_t kDsfTotalSizeAt = 12;
constexpr std::uint64_t kDsfBlockOffsetAt = 20;

// Starts at the highest byte, so p[0] ends up lowest: the bytes 1C 00 00 00 00 00 00 00 give 28.
std::uint64_t dsf_le64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

std::array<std::uint8_t, 8> dsf_put_le64(std::uint64_t v) {
    std::array<std::uint8_t, 8> out{};
    for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
    return out;
}

// True when the bytes were there; false at the end of the source.
media::Result<bool> dsf_read_at(media::ReadSeek& source, std::uint64_t at, std::span<std::uint8_t> out) {
    auto moved = source.seek(media::Whence::Start, static_cast<std::int64_t>(at));
    if (!moved) return tl::unexpected(std::move(moved.error()));
    auto got = media::read_fully(source, out);
    if (!got) return tl::unexpected(std::move(got.error()));
    return *got == out.size();
}

}  // namespace

media::Result<std::optional<DsfBlockPlace>> dsf_layout::locate_block(media::ReadSeek& source) {
    auto length = source.seek(media::Whence::End, 0);
    if (!length) return tl::unexpected(std::move(length.error()));
    if (*length <= kDsdChunkSize) return std::nullopt;
    std::array<std::uint8_t, kDsdChunkSize> head{};
    auto got = dsf_read_at(source, 0, head);
    if (!got) return tl::unexpected(std::move(got.error()));
    if (!*got || std::memcmp(head.data(), "DSD ", 4) != 0 || dsf_le64(head.data() + 4) != kDsdChunkSize)
        return std::nullopt;
    const std::uint64_t block = dsf_le64(head.data() + kDsfBlockOffsetAt);
    std::uint64_t at = kDsdChunkSize;
    for (;;) {
        std::array<std::uint8_t, kDsfChunkHeader> chunk{};
        // `at` never passes the length, so this subtraction cannot wrap. A chain that reaches the
        // end of the file without a "data" chunk stops here.
        if (*length - at < kDsfChunkHeader) return std::nullopt;
        got = dsf_read_at(source, at, chunk);
        if (!got) return tl::unexpected(std::move(got.error()));
        if (!*got) return std::nullopt;
        const std::uint64_t size = dsf_le64(chunk.data() + 4);
        // The lower bound also keeps the loop moving, since a size of 0 would read the same chunk
        // forever.
        if (size < kDsfChunkHeader || size > *length - at) return std::nullopt;
        at += size;
        if (std::memcmp(chunk.data(), "data", 4) == 0) break;
    }
    // With chunks of 52 and 1000 bytes after the first 28, `at` is now 1080, so a block may start
    // at 1080 or later but not at the length itself.
    if (block != 0 && (block < at || block >= *length)) return std::nullopt;
    return DsfBlockPlace{block, at};
}

tl::expected<void, IoError> dsf_layout::write_block(int fd, const DsfBlockPlace& place,
                                                    std::span<const std::uint8_t> block) {
    // An existing block keeps its offset, even when other bytes lie between it and the audio.
    const std::uint64_t at = place.block_offset != 0 ? place.block_offset : place.data_end;
    if (auto w = write_at(fd, at, block); !w) return tl::unexpected(std::move(w.error()));
    // A 100-byte block at 1080 gives a total size of 1180; an empty one gives 1080, and the offset
    // field then becomes 0.
    const std::uint64_t end = at + block.size();
    if (auto w = write_at(fd, kDsfTotalSizeAt, dsf_put_le64(end)); !w) return tl::unexpected(std::move(w.error()));
    if (auto w = write_at(fd, kDsfBlockOffsetAt, dsf_put_le64(block.empty() ? 0 : at)); !w)
        return tl::unexpected(std::move(w.error()));
    // Drops what a longer old block leaves behind the new one.
    if (::ftruncate(fd, static_cast<off_t>(end)) != 0) return tl::unexpected(IoError::from_errno(errno));
    return {};
}

}  // namespace larkspin::tagio
