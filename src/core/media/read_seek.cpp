/*
 * Read and seek helpers shared by the byte sources. The read helpers differ in when they stop: one
 * returns after the first read that is not interrupted, the other goes on until the buffer is full
 * or the source ends. The seek helpers only compute a target and touch no source.
 */
#include "core/media/read_seek.hpp"

namespace larkspin::media {

Result<std::size_t> read_some(ReadSeek& source, std::span<std::uint8_t> buffer) {
    for (;;) {
        auto got = source.read(buffer);
        if (got || got.error().kind != Error::Kind::Io || got.error().io_kind != IoKind::Interrupted) return got;
    }
}

Result<std::size_t> read_fully(ReadSeek& source, std::span<std::uint8_t> buffer) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        auto got = source.read(buffer.subspan(filled));
        if (!got) {
            if (got.error().kind == Error::Kind::Io && got.error().io_kind == IoKind::Interrupted) continue;
            return tl::unexpected(got.error());
        }
        // The end of the source is not an error; the caller sees it as a count below the buffer's
        // size.
        if (*got == 0) break;
        filled += *got;
    }
    return filled;
}

Result<std::uint64_t> seek_target(std::int64_t base, std::int64_t offset) {
    std::int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target) || target < 0)
        return tl::unexpected(Error::io(IoKind::InvalidInput, "seek before the start of the file"));
    return static_cast<std::uint64_t>(target);
}

Result<std::uint64_t> seek_from(std::uint64_t base, std::int64_t offset) {
    const auto before_start = [] {
        return tl::unexpected(Error::io(IoKind::InvalidInput, "seek before the start of the file"));
    };
    if (offset >= 0) {
        std::uint64_t target = 0;
        if (__builtin_add_overflow(base, static_cast<std::uint64_t>(offset), &target)) return before_start();
        return target;
    }
    // The magnitude of the most negative offset does not fit a signed value.
    const std::uint64_t back = static_cast<std::uint64_t>(-(offset + 1)) + 1;
    // An offset of -10 makes back 10: base 25 gives 15, base 10 gives 0, and base 9 fails.
    if (back > base) return before_start();
    return base - back;
}

}  // namespace larkspin::media
