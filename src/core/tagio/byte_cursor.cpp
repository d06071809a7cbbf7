/*
 * Serves reads and seeks from one in-memory buffer, with position_ as the state both share. A read
 * copies what is left and moves on; a failed seek leaves the position alone.
 */
#include "core/tagio/byte_cursor.hpp"

#include <algorithm>
#include <cstring>

namespace larkspin::tagio {

media::Result<std::size_t> ByteCursor::read(std::span<std::uint8_t> buffer) {
    // Must come before the subtraction below, which would wrap for a position past the end.
    if (position_ >= size_) return 0;
    auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size_ - position_));
    std::memcpy(buffer.data(), data_ + position_, n);
    position_ += n;
    return n;
}

media::Result<std::uint64_t> ByteCursor::seek(media::Whence whence, std::int64_t offset) {
    std::int64_t base = whence == media::Whence::Start     ? 0
                        : whence == media::Whence::Current ? static_cast<std::int64_t>(position_)
                                                           : static_cast<std::int64_t>(size_);
    auto target = media::seek_target(base, offset);
    if (target) position_ = *target;
    return target;
}

}  // namespace larkspin::tagio
