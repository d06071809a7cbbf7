#include "core/db/file_header.hpp"

#include <sqlite3.h>

#include <cstring>

namespace larkspin::db {

namespace {

constexpr char kMagic[] = "SQLite format 3";  // with its NUL: 16 bytes

std::uint32_t header_be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

DatabaseError not_a_database() { return DatabaseError{sqlite3_errstr(SQLITE_NOTADB), SQLITE_NOTADB}; }

}  // namespace

tl::expected<std::optional<std::uint64_t>, DatabaseError> size_by_header(std::span<const std::uint8_t> head) {
    if (head.size() < kFileHeaderBytes || std::memcmp(head.data(), kMagic, sizeof kMagic) != 0)
        return tl::unexpected(not_a_database());
    // A power of two from 512 to 32768, or 1 for 65536.
    const std::uint32_t stored = (std::uint32_t{head[16]} << 8) | head[17];
    const std::uint32_t page_size = stored == 1 ? 65'536 : stored;
    if (page_size < 512 || page_size > 65'536 || (page_size & (page_size - 1)) != 0)
        return tl::unexpected(not_a_database());
    // The page count at offset 28 is valid only when it is not 0 and the change
    // counter (offset 24) equals the version-valid-for number (offset 92).
    const std::uint32_t pages = header_be32(head.data() + 28);
    if (pages == 0 || header_be32(head.data() + 24) != header_be32(head.data() + 92)) return std::optional<std::uint64_t>{};
    return std::optional<std::uint64_t>(std::uint64_t{pages} * page_size);
}

}  // namespace larkspin::db
