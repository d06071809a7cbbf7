#include "core/media/read_seek.hpp"

namespace larkspin::media {

Result<std::size_t> read_fully(ReadSeek& source, std::span<std::uint8_t> buffer) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        auto got = source.read(buffer.subspan(filled));
        if (!got) {
            if (got.error().kind == Error::Kind::Io && got.error().io_kind == IoKind::Interrupted) continue;
            return tl::unexpected(got.error());
        }
        if (*got == 0) break;
        filled += *got;
    }
    return filled;
}

}  // namespace larkspin::media
