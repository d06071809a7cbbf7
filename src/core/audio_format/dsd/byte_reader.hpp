#pragma once
// Fixed-size reads of DSD container fields. A read that comes up short is an
// unexpected end of file.
#include <array>
#include <cstdint>

#include "core/media/read_seek.hpp"

namespace larkspin::dsd::detail {

template <std::size_t N>
media::Result<std::array<std::uint8_t, N>> read_array(media::ReadSeek& source) {
    std::array<std::uint8_t, N> bytes{};
    auto got = media::read_fully(source, bytes);
    if (!got) return tl::unexpected(got.error());
    if (*got != N) return tl::unexpected(media::Error::unexpected_eof());
    return bytes;
}

template <std::size_t N>
std::uint64_t little_endian(const std::array<std::uint8_t, N>& b) {
    std::uint64_t v = 0;
    for (std::size_t i = N; i-- > 0;) v = (v << 8) | b[i];
    return v;
}

template <std::size_t N>
std::uint64_t big_endian(const std::array<std::uint8_t, N>& b) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < N; ++i) v = (v << 8) | b[i];
    return v;
}

template <std::size_t N>
bool is_id(const std::array<std::uint8_t, N>& b, const char (&id)[5]) {
    static_assert(N == 4);
    return b[0] == static_cast<std::uint8_t>(id[0]) && b[1] == static_cast<std::uint8_t>(id[1]) &&
           b[2] == static_cast<std::uint8_t>(id[2]) && b[3] == static_cast<std::uint8_t>(id[3]);
}

// Seeks to a chunk's padded end: its data start plus size, plus one when odd.
inline media::Result<std::uint64_t> seek_padded_end(media::ReadSeek& source, std::uint64_t start,
                                                    std::uint64_t size) {
    std::uint64_t end = start + size;
    if (end < start || end >= (std::uint64_t{1} << 63)) return tl::unexpected(media::Error::io(media::IoKind::InvalidInput, "chunk size out of range"));
    end += end & 1;
    return source.seek(media::Whence::Start, static_cast<std::int64_t>(end));
}

}  // namespace larkspin::dsd::detail
