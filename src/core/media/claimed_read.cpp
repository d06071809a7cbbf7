/*
 * Binds the two kinds of byte source to base::append_claimed through a read callback; append_exact
 * turns a short count into an error, while append_up_to hands it back.
 */
#include "core/media/claimed_read.hpp"

#include <span>

#include "core/base/claimed_read.hpp"
#include "core/media/media_source.hpp"
#include "core/media/read_seek.hpp"

namespace larkspin::media {

Result<void> append_exact(MediaSource& source, std::vector<std::uint8_t>& bytes, std::uint64_t count) {
    auto got = base::append_claimed(bytes, count, [&source](std::span<std::uint8_t> out) { return source.read(out); });
    if (!got) return tl::unexpected(got.error());
    // A short count comes back as a success, so the end of the source has to be detected here.
    if (*got < count) return tl::unexpected(Error::unexpected_eof());
    return {};
}

Result<std::vector<std::uint8_t>> read_exact_bytes(MediaSource& source, std::uint64_t count) {
    std::vector<std::uint8_t> bytes;
    // On an error the partial bytes go away with the local vector.
    if (auto read = append_exact(source, bytes, count); !read) return tl::unexpected(read.error());
    return bytes;
}

Result<std::uint64_t> append_up_to(ReadSeek& source, std::vector<std::uint8_t>& bytes, std::uint64_t count) {
    return base::append_claimed(bytes, count, [&source](std::span<std::uint8_t> out) { return read_some(source, out); });
}

}  // namespace larkspin::media
