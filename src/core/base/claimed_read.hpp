#pragma once
// Reading a length that the bytes themselves claim (a tag's size, a block's
// length, a header's count): the buffer grows only as bytes arrive, so a claim
// past the end of a short file costs what the file holds, never what it claims.
// Every reader of sizes from file bytes reads them through here, whatever its
// source (a media source, a descriptor, a stream).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

namespace larkspin::base {

// The buffer grows by pieces: the first is this large, each later one as large as
// all it has read so far, so a long claim the source does hold takes a handful of
// allocations and never more than about twice its bytes. A piece is made ready
// (zero-filled) once and filled by as many reads as the source needs, each
// offered at most this much: a source that hands out a few KiB per read (a
// buffered media source) costs its bytes, not the piece's size per read.
inline constexpr std::size_t kFirstClaimedPiece = 64 * 1024;

// Appends up to `count` bytes to `bytes` through `read`: a callable that fills the
// front of the span it is given and answers how many bytes it filled, 0 only at
// the end, as a tl::expected. Answers the count appended: fewer than `count` only
// at the end. On an error `bytes` keeps what came before it, and the error is
// `read`'s own.
template <class Read>
auto append_claimed(std::vector<std::uint8_t>& bytes, std::uint64_t count, Read&& read)
    -> tl::expected<std::uint64_t, typename std::invoke_result_t<Read&, std::span<std::uint8_t>>::error_type> {
    const std::size_t start = bytes.size();
    std::uint64_t appended = 0;
    bool at_end = false;
    while (appended < count && !at_end) {
        const std::uint64_t piece = std::max<std::uint64_t>(kFirstClaimedPiece, appended);
        const auto want = static_cast<std::size_t>(std::min(count - appended, piece));
        const std::size_t held = bytes.size();
        bytes.resize(held + want);
        std::size_t filled = 0;
        while (filled < want) {
            const std::size_t offer = std::min(want - filled, kFirstClaimedPiece);
            auto got = read(std::span<std::uint8_t>(bytes.data() + held + filled, offer));
            if (!got) {
                bytes.resize(start + static_cast<std::size_t>(appended) + filled);
                return tl::unexpected(std::move(got.error()));
            }
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(*got, offer));
            if (n == 0) {
                at_end = true;
                break;
            }
            filled += n;
        }
        bytes.resize(held + filled);
        appended += filled;
    }
    return appended;
}

}  // namespace larkspin::base
