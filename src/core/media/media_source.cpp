#include "core/media/media_source.hpp"

#include <cstring>

namespace larkspin::media {

MediaSource::MediaSource(std::unique_ptr<ReadSeek> source, std::size_t buffer_len)
    : source_(std::move(source)), buffer_len_(std::max<std::size_t>(buffer_len, 4096)) {
    buffer_.reserve(buffer_len_);
    // The source may already have been read from; the buffer starts where it stands.
    if (auto at = source_->seek(Whence::Current, 0)) buffer_start_ = *at;
}

// Appends up to `want` bytes from the source to the buffer, first dropping what
// lies further behind the cursor than the seek-back reserve. Answers the count added.
Result<std::size_t> MediaSource::fill_more(std::size_t want) {
    std::size_t keep_from = cursor_ > seek_back_ ? cursor_ - seek_back_ : 0;
    if (keep_from > 0 && buffer_.size() + want > buffer_len_) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(keep_from));
        buffer_start_ += keep_from;
        cursor_ -= keep_from;
    }
    std::size_t old = buffer_.size();
    buffer_.resize(old + want);
    auto got = read_some(*source_, std::span(buffer_.data() + old, want));
    if (!got) {
        buffer_.resize(old);
        return tl::unexpected(got.error());
    }
    buffer_.resize(old + *got);
    return *got;
}

Result<std::size_t> MediaSource::read(std::span<std::uint8_t> out) {
    if (out.empty()) return 0;
    if (cursor_ == buffer_.size()) {
        // Large reads with nothing to keep go straight to the caller's memory. One
        // read, not a loop until full: a live station delivers a few kB a second,
        // and the decoder must not wait for 64 kB before it hears any of it.
        if (out.size() >= buffer_len_ && seek_back_ == 0) {
            auto got = read_some(*source_, out);
            if (!got) return got;
            buffer_start_ += buffer_.size() + *got;
            buffer_.clear();
            cursor_ = 0;
            return got;
        }
        auto got = fill_more(buffer_len_);
        if (!got) return tl::unexpected(got.error());
        if (*got == 0) return 0;
    }
    std::size_t n = std::min(out.size(), buffer_.size() - cursor_);
    std::memcpy(out.data(), buffer_.data() + cursor_, n);
    cursor_ += n;
    return n;
}

Result<void> MediaSource::read_exact(std::span<std::uint8_t> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        auto got = read(out.subspan(filled));
        if (!got) return tl::unexpected(got.error());
        if (*got == 0) return tl::unexpected(Error::unexpected_eof());
        filled += *got;
    }
    return {};
}

Result<std::span<const std::uint8_t>> MediaSource::peek(std::size_t len) {
    while (buffer_.size() - cursor_ < len) {
        std::size_t missing = len - (buffer_.size() - cursor_);
        auto got = fill_more(std::max(missing, std::size_t{4096}));
        if (!got) return tl::unexpected(got.error());
        if (*got == 0) break;
    }
    std::size_t n = std::min(len, buffer_.size() - cursor_);
    return std::span<const std::uint8_t>(buffer_.data() + cursor_, n);
}

Result<std::uint64_t> MediaSource::seek(Whence whence, std::int64_t offset) {
    std::optional<std::uint64_t> target;
    if (whence == Whence::Start) {
        if (offset < 0) return tl::unexpected(Error::io(IoKind::InvalidInput, "seek before the start of the file"));
        target = static_cast<std::uint64_t>(offset);
    } else if (whence == Whence::Current) {
        std::int64_t t = static_cast<std::int64_t>(position()) + offset;
        if (t < 0) return tl::unexpected(Error::io(IoKind::InvalidInput, "seek before the start of the file"));
        target = static_cast<std::uint64_t>(t);
    }
    if (target && *target >= buffer_start_ && *target <= buffer_start_ + buffer_.size()) {
        cursor_ = static_cast<std::size_t>(*target - buffer_start_);
        return *target;
    }
    auto landed = target ? source_->seek(Whence::Start, static_cast<std::int64_t>(*target)) : source_->seek(whence, offset);
    if (!landed) return landed;
    buffer_.clear();
    cursor_ = 0;
    buffer_start_ = *landed;
    return landed;
}

std::optional<std::uint64_t> MediaSource::byte_length() { return source_->byte_length(); }

}  // namespace larkspin::media
