/*
 * Gives an APEv2 tag that has only a footer the matching header, rewriting the end of the file in
 * place. ensure_header steps back over an ID3v1 tag and a Lyrics3 block to find the footer, then
 * moves everything from the first tag item on by 32 bytes. A file without such a footer is left
 * unchanged.
 */
#include "core/tagio/ape_tag.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace larkspin::ape_tag {

namespace {

constexpr std::uint32_t kHasHeader = 1u << 31;
constexpr std::uint32_t kIsHeader = 1u << 29;

// Must be called straight after the failing call, before anything else can change errno.
IoError last_error() { return IoError::from(std::error_code(errno, std::generic_category())); }

tl::expected<void, IoError> read_at(int fd, std::uint64_t at, std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return tl::unexpected(last_error());
        // The ranges come from the size seen by fstat, so reaching the end here means that the
        // file has become shorter since.
        if (n == 0) {
            return tl::unexpected(
                IoError::explained(std::make_error_code(std::errc::io_error), "unexpected end of file"));
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

tl::expected<void, IoError> write_at(int fd, std::uint64_t at, std::span<const std::uint8_t> in) {
    std::size_t done = 0;
    while (done < in.size()) {
        ssize_t n = ::pwrite(fd, in.data() + done, in.size() - done, static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return tl::unexpected(last_error());
        done += static_cast<std::size_t>(n);
    }
    return {};
}

std::uint32_t le32(const std::uint8_t* b) {
    // Each byte is widened to unsigned first, as a promoted int shifted by 24 could reach the sign
    // bit.
    return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
}

void put_le32(std::uint8_t* b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

tl::expected<void, IoError> ensure_header(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return tl::unexpected(last_error());
    auto length = static_cast<std::uint64_t>(st.st_size);
    std::uint64_t end = length;
    if (length >= 128) {
        std::uint8_t tag[3];
        if (auto r = read_at(fd, length - 128, tag); !r) return r;
        if (std::memcmp(tag, "TAG", 3) == 0) end = length - 128;
    }
    if (end >= 15) {
        std::uint8_t lyrics[15];
        if (auto r = read_at(fd, end - 15, lyrics); !r) return r;
        bool digits = std::all_of(lyrics, lyrics + 6, [](std::uint8_t c) { return c >= '0' && c <= '9'; });
        if (std::memcmp(lyrics + 6, "LYRICS200", 9) == 0 && digits) {
            // The digit check keeps stoull from throwing. Digits 000100 move end back by 115: 100
            // bytes, the 6 digits and the 9-byte marker. A size larger than the file gives 0,
            // which skips the footer search.
            std::uint64_t v = std::stoull(std::string(lyrics, lyrics + 6));
            end = end > v + 15 ? end - (v + 15) : 0;
        }
    }
    if (end >= 32) {
        std::uint8_t footer[32];
        if (auto r = read_at(fd, end - 32, footer); !r) return r;
        std::uint32_t version = le32(footer + 8);
        std::uint32_t size = le32(footer + 12);
        std::uint32_t flags = le32(footer + 20);
        // Either flag stops the rewrite, so a second run finds the flag set by the first and
        // changes nothing.
        if (std::memcmp(footer, "APETAGEX", 8) == 0 && version == 2000 && !(flags & (kHasHeader | kIsHeader)) &&
            size >= 32 && size <= end) {
            // The size covers items and footer but not a header. With end 1,000 and size 200,
            // start is 800, the header takes 800 to 831 and the rest follows from 832.
            std::uint64_t start = end - size;
            std::vector<std::uint8_t> rest(length - start);
            if (auto r = read_at(fd, start, rest); !r) return r;
            // The footer begins at size - 32 within rest and its flags lie 20 bytes further on,
            // hence size - 12.
            put_le32(rest.data() + size - 12, flags | kHasHeader);
            std::uint8_t header[32];
            std::memcpy(header, footer, 32);
            put_le32(header + 20, flags | kHasHeader | kIsHeader);
            // Overwrites the first items, so rest must already be in memory.
            if (auto r = write_at(fd, start, header); !r) return r;
            if (auto r = write_at(fd, start + 32, rest); !r) return r;
        }
    }
    // Leaves the descriptor at the start of the file for the caller, also when no header was
    // added.
    if (::lseek(fd, 0, SEEK_SET) < 0) return tl::unexpected(last_error());
    return {};
}

}  // namespace larkspin::ape_tag
