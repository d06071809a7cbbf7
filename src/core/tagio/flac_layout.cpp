/*
 * Walks the chain of metadata blocks from the marker to the block flagged as last, noting where
 * each block's data lies and where the audio starts. Three outcomes stay apart: a layout, an empty
 * optional for a file that is not FLAC, and an error for a failed read or too many blocks. is_flac
 * reduces the same walk to yes or no.
 */
#include "core/tagio/flac_layout.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "core/io/id3v2_bytes.hpp"
#include "core/tagio/fd_io.hpp"

namespace larkspin::tagio {

IoError flac_invalid_data(std::string text) {
    return IoError{std::move(text), std::make_error_code(std::errc::bad_message)};
}

tl::expected<std::optional<FlacLayout>, IoError> flac_guard::read_layout(int fd) {
    auto length = file_length(fd);
    if (!length) return tl::unexpected(std::move(length.error()));
    std::array<std::uint8_t, 10> head{};
    auto got = read_exact_at(fd, 0, head);
    if (!got) return tl::unexpected(std::move(got.error()));
    if (!*got) return std::nullopt;
    FlacLayout layout;
    // A leading tag moves the marker behind its 10-byte header, its body and, with flag 0x10, a
    // 10-byte footer: a body of 1000 bytes with a footer puts the marker at 1020.
    if (std::memcmp(head.data(), "ID3", 3) == 0)
        layout.marker_offset = 10 + std::uint64_t{syncsafe_u32(head.data() + 6)} + ((head[5] & 0x10) != 0 ? 10 : 0);
    std::array<std::uint8_t, 4> marker{};
    got = read_exact_at(fd, layout.marker_offset, marker);
    if (!got) return tl::unexpected(std::move(got.error()));
    if (!*got || std::memcmp(marker.data(), "fLaC", 4) != 0) return std::nullopt;
    std::uint64_t at = layout.marker_offset + 4;
    for (;;) {
        std::array<std::uint8_t, 4> header{};
        got = read_exact_at(fd, at, header);
        if (!got) return tl::unexpected(std::move(got.error()));
        if (!*got) return std::nullopt;
        const std::uint32_t size = (std::uint32_t{header[1]} << 16) | (std::uint32_t{header[2]} << 8) | header[3];
        // The stored length leaves out the 4-byte header, so length bytes 00 01 02 (258) put the
        // next header 262 bytes on. Each step advances by at least 4.
        const std::uint64_t next = at + 4 + size;
        if (next > *length) return std::nullopt;
        // Tested before the push, so exactly 65,536 blocks still pass.
        if (layout.blocks.size() == kMaxFlacBlocks) return tl::unexpected(flac_invalid_data(kTooManyFlacBlocks));
        layout.blocks.push_back({at + 4, static_cast<std::uint8_t>(header[0] & 0x7F), size});
        if ((header[0] & 0x80) != 0) {
            layout.audio_offset = next;
            return layout;
        }
        at = next;
    }
}

tl::expected<bool, IoError> flac_guard::is_flac(int fd) {
    auto layout = read_layout(fd);
    if (!layout) return tl::unexpected(std::move(layout.error()));
    if (::lseek(fd, 0, SEEK_SET) < 0) return tl::unexpected(IoError::from_errno(errno));
    return layout->has_value();
}

}  // namespace larkspin::tagio
