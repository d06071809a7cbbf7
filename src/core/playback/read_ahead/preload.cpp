/*
 * Runs a producer and a consumer over one PreloadShared. The copying thread appends pieces to the
 * data and notifies; the reader serves bytes from that copy, sleeps on the condition variable when
 * it has caught up, or turns to its fallback handle. The end of the copy is recorded under the
 * same lock, so a woken reader can tell end of file from failure. Two atomic flags run beside it:
 * one tells the thread to stop, the other tells the reader to give up waiting.
 */
#include "core/playback/read_ahead/preload.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>

#include "core/base/thread_name.hpp"

namespace larkspin::playback::read_ahead {

namespace {

void copy_loop(media::ReadSeek& source, std::uint64_t limit, PreloadShared& shared) {
    std::vector<std::uint8_t> piece(kPieceLen);
    std::optional<media::Error> failure;
    for (;;) {
        // The limit counts down the bytes still wanted. With full reads, 1,300,000 bytes arrive as
        // 524,288, 524,288 and 251,424, and then the limit is 0.
        if (shared.stop.load() || limit == 0) break;
        auto want = static_cast<std::size_t>(std::min<std::uint64_t>(limit, kPieceLen));
        // Reads without holding the lock, so a stalled source does not keep the reader from bytes
        // already copied.
        auto got = source.read(std::span(piece).first(want));
        if (!got) {
            // An interrupted read is retried, passing the stop check again on the way.
            if (got.error().kind == media::Error::Kind::Io && got.error().io_kind == media::IoKind::Interrupted) continue;
            failure = got.error();
            break;
        }
        if (*got == 0) break;
        limit -= *got;
        {
            std::lock_guard guard(shared.lock);
            shared.data.insert(shared.data.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(*got));
        }
        shared.arrived.notify_all();
    }
    {
        // The outcome is written together with done, so a reader that sees done also sees the
        // final message. Ending through stop, the limit or a zero-byte read counts as ending
        // without error.
        std::lock_guard guard(shared.lock);
        shared.done = true;
        if (failure) {
            shared.end_kind = failure->kind == media::Error::Kind::Io ? failure->io_kind : media::IoKind::Other;
            shared.end_message = failure->display();
        } else {
            shared.end_message.reset();
        }
    }
    shared.arrived.notify_all();
}

}  // namespace

bool PreloadShared::is_waiting(const std::weak_ptr<PreloadShared>& handle) {
    auto shared = handle.lock();
    if (!shared) return false;
    std::lock_guard guard(shared->lock);
    return shared->waiting;
}

void PreloadShared::release(const std::weak_ptr<PreloadShared>& handle) {
    auto shared = handle.lock();
    if (!shared) return;
    shared->released.store(true);
    // Taking the lock orders the flag before any waiter's next check.
    { std::lock_guard guard(shared->lock); }
    shared->arrived.notify_all();
}

void preload_thread(std::unique_ptr<media::ReadSeek> file, std::uint64_t limit, std::shared_ptr<PreloadShared> shared) {
    copy_loop(*file, limit, *shared);
}

// A preload with no limit: the reader's whole stream.
constexpr std::uint64_t kWholeStream = std::numeric_limits<std::uint64_t>::max();

void read_ahead_thread(std::unique_ptr<media::ReadSeek> reader, std::shared_ptr<PreloadShared> shared) {
    preload_thread(std::move(reader), kWholeStream, std::move(shared));
}

tl::expected<void, std::string> start_preload_thread(std::unique_ptr<media::ReadSeek> file, std::uint64_t limit,
                                                     std::shared_ptr<PreloadShared> shared) {
    try {
        // The closure owns the file and a share of the state, which therefore outlive the caller
        // and the reader. If the thread cannot be created, the file handed in is gone too, and a
        // caller must open another.
        std::thread([file = std::move(file), limit, shared = std::move(shared)]() mutable {
            base::set_current_thread_name(kThreadName);
            preload_thread(std::move(file), limit, std::move(shared));
        }).detach();
        return {};
    } catch (const std::system_error& e) {
        return tl::unexpected(std::string(e.what()));
    }
}

tl::expected<void, std::string> start_read_ahead_thread(std::unique_ptr<media::ReadSeek> reader,
                                                        std::shared_ptr<PreloadShared> shared) {
    return start_preload_thread(std::move(reader), kWholeStream, std::move(shared));
}

PreloadReader::PreloadReader(std::shared_ptr<PreloadShared> shared, std::unique_ptr<media::ReadSeek> fallback,
                             std::uint64_t length)
    : shared_(std::move(shared)), fallback_(std::move(fallback)), length_(length) {}

// The copying thread never waits on the condition variable, so setting the flag needs no
// notification.
PreloadReader::~PreloadReader() { shared_->stop.store(true); }

media::Result<std::size_t> PreloadReader::read_fallback(std::span<std::uint8_t> buffer) {
    // The fallback has its own position, which reads served from the copy do not move, so it is
    // set again before every read.
    if (auto at = fallback_->seek(media::Whence::Start, static_cast<std::int64_t>(position_)); !at)
        return tl::unexpected(at.error());
    auto got = fallback_->read(buffer);
    if (got) position_ += *got;
    return got;
}

media::Result<std::size_t> PreloadReader::read(std::span<std::uint8_t> buffer) {
    if (buffer.empty()) return 0;
    std::unique_lock lock(shared_->lock);
    for (;;) {
        std::uint64_t copied = shared_->data.size();
        if (position_ < copied) {
            auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), copied - position_));
            // Copied under the lock, because an append may move the vector's storage.
            std::memcpy(buffer.data(), shared_->data.data() + position_, n);
            position_ += n;
            return n;
        }
        // Reached once the copied bytes are used up, so data gathered before a failure is still
        // served. A clean end gives 0, even for a position far past the end.
        if (shared_->done) {
            if (!shared_->end_message) return 0;
            if (fallback_) {
                lock.unlock();
                return read_fallback(buffer);
            }
            return tl::unexpected(media::Error::io(shared_->end_kind, *shared_->end_message));
        }
        // The subtraction cannot wrap, since the position is at or beyond the copied size here.
        // With 524,288 bytes copied, a read at 1,572,864 uses the fallback, while one at 1,572,863
        // waits. The lock is dropped first so that the copy can go on during the fallback read.
        if (fallback_ && position_ - copied >= kFarRead) {
            lock.unlock();
            return read_fallback(buffer);
        }
        if (shared_->released.load())
            return tl::unexpected(media::Error::io(media::IoKind::ConnectionAborted, kReleasedText));
        shared_->waiting = true;
        // Waiting gives up the lock, and the loop then checks everything afresh, which also covers
        // spurious wakeups.
        shared_->arrived.wait(lock);
        shared_->waiting = false;
    }
}

media::Result<std::uint64_t> PreloadReader::seek(media::Whence whence, std::int64_t offset) {
    // Unsigned 64-bit positions: only a target outside that range is refused.
    const std::uint64_t base = whence == media::Whence::Start     ? 0
                               : whence == media::Whence::Current ? position_
                                                                  : length_;
    auto target = media::seek_from(base, offset);
    // A refused seek leaves the position as it was. No lock is needed, as the position belongs to
    // the reader alone.
    if (target) position_ = *target;
    return target;
}

}  // namespace larkspin::playback::read_ahead
