/*
 * Feeds FFmpeg's read and seek callbacks from a media source, translating between FFmpeg's offsets
 * and the source's by base_. A failing callback stores the source's error in error_ and returns a
 * generic code, so the caller asks take_error for the real cause. Patches are laid over the bytes
 * after each read.
 */
#include "core/media/ffmpeg/avio_window.hpp"

#include <cstdio>
#include <span>

#include "core/media/ffmpeg/av_library.hpp"

namespace larkspin::media::ffmpeg {

namespace {
constexpr int kIoBufferLen = 64 * 1024;
}

AvioWindow::AvioWindow(const AvLibrary& av, std::unique_ptr<MediaSource> source)
    : source_(std::move(source)), base_(source_->position()), seekable_(source_->is_seekable()) {
    auto* buffer = static_cast<unsigned char*>(av.av_malloc(kIoBufferLen));
    // The context keeps `this` for its callbacks, so the window must stay at one address while io_
    // lives.
    io_.reset(av.avio_alloc_context(buffer, kIoBufferLen, 0, this, &AvioWindow::read_packet, nullptr, &AvioWindow::seek));
    if (io_) io_->seekable = seekable_ ? AVIO_SEEKABLE_NORMAL : 0;
    else av.av_free(buffer);
}

std::optional<Error> AvioWindow::take_error() {
    // A moved-from optional still holds a value, hence the separate reset.
    auto e = std::move(error_);
    error_.reset();
    return e;
}

std::unique_ptr<ReadSeek> AvioWindow::into_inner() {
    io_.reset();
    return source_ ? source_->into_inner() : nullptr;
}

void AvioWindow::apply_patches(std::uint64_t at, std::span<std::uint8_t> read) const {
    for (const auto& patch : patches_) {
        for (std::size_t i = 0; i < patch.bytes.size(); ++i) {
            // Patch offsets are the source's own, not FFmpeg's. A patch may straddle two reads:
            // four bytes at 100 against a read from 102 change only its first two bytes.
            const std::uint64_t offset = patch.offset + i;
            if (offset >= at && offset - at < read.size()) read[offset - at] = patch.bytes[i];
        }
    }
}

int AvioWindow::read_packet(void* opaque, std::uint8_t* buf, int size) {
    auto* self = static_cast<AvioWindow*>(opaque);
    const std::uint64_t at = self->source_->position();
    auto got = self->source_->read(std::span(buf, static_cast<std::size_t>(size)));
    if (!got) {
        self->error_ = got.error();
        return AVERROR(EIO);
    }
    if (*got == 0) {
        self->at_end_ = true;
        return AVERROR_EOF;
    }
    if (!self->patches_.empty()) self->apply_patches(at, std::span(buf, *got));
    return static_cast<int>(*got);
}

std::int64_t AvioWindow::seek(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<AvioWindow*>(opaque);
    auto base = static_cast<std::int64_t>(self->base_);
    if (whence & AVSEEK_SIZE) {
        auto len = self->source_->byte_length();
        // With base 128 and a source of 1000 bytes, FFmpeg is told 872.
        if (!len || static_cast<std::int64_t>(*len) < base) return AVERROR(ENOSYS);
        return static_cast<std::int64_t>(*len) - base;
    }
    whence &= ~AVSEEK_FORCE;
    if (!self->seekable_) return AVERROR(ESPIPE);
    // Stays an error when whence is none of the three below.
    Result<std::uint64_t> at = tl::unexpected(Error::io(IoKind::InvalidInput, "invalid seek"));
    if (whence == SEEK_SET) at = self->source_->seek(Whence::Start, base + offset);
    else if (whence == SEEK_CUR) at = self->source_->seek(Whence::Current, offset);
    else if (whence == SEEK_END) at = self->source_->seek(Whence::End, offset);
    if (!at) {
        self->error_ = at.error();
        return AVERROR(EIO);
    }
    self->at_end_ = false;
    return static_cast<std::int64_t>(*at) - base;
}

}  // namespace larkspin::media::ffmpeg
