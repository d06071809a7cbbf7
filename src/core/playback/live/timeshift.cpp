/*
 * Queues a station's bytes in chunks between one lock-guarded writer and reader, and tracks stream
 * positions so that titles surface at the right byte. A push appends at the live edge and then
 * trims to the capacity; a read copies from the front, and both move the cursor and collect the
 * title marks it reached. Under the lock, available_ equals written_ minus consumed_, and dropped
 * bytes count as consumed. The recorded end is reported to the reader only after the unread bytes
 * are gone.
 */
#include "core/playback/live/timeshift.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/base/clock.hpp"

namespace larkspin::live {
namespace {

// Seconds as a duration; none when the value is not finite, negative or too
// large for the duration type.
std::optional<std::chrono::nanoseconds> timeshift_seconds_to_duration(double seconds) {
    const double nanos = seconds * 1e9;
    // Checked before the cast, because converting an out-of-range double to an integer is
    // undefined. The maximum rounds up to 2^63 as a double, hence >= and not >.
    if (!std::isfinite(nanos) || nanos < 0.0 ||
        nanos >= static_cast<double>(std::numeric_limits<std::chrono::nanoseconds::rep>::max()))
        return std::nullopt;
    return std::chrono::nanoseconds(static_cast<std::chrono::nanoseconds::rep>(nanos));
}

// Meant for amounts that are not negative: an overflow in either direction answers the maximum.
std::int64_t timeshift_add_saturating(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::int64_t>::max() : sum;
}

std::chrono::nanoseconds timeshift_millis_to_duration(std::int64_t ms) {
    // The limit keeps the conversion from milliseconds to nanoseconds, a multiplication by
    // 1,000,000, from overflowing.
    constexpr std::int64_t kMaxMs = std::numeric_limits<std::int64_t>::max() / 1'000'000;
    return std::chrono::milliseconds(std::clamp<std::int64_t>(ms, 0, kMaxMs));
}

// The capacity for a byte rate: 30 minutes of audio, converted saturating, then
// kept between 4 MiB and 96 MiB.
std::uint64_t timeshift_capacity_for(double rate) {
    // For example, 16,000 bytes per second give 28,800,000 bytes; 800 give 1,440,000, raised to
    // 4,194,304; 1,000,000 give 1.8 billion, lowered to 100,663,296.
    const double bytes = rate * Timeshift::kWindowSeconds;
    std::uint64_t capacity = 0;
    if (bytes >= static_cast<double>(std::numeric_limits<std::uint64_t>::max()))
        capacity = std::numeric_limits<std::uint64_t>::max();
    else if (bytes > 0.0)
        capacity = static_cast<std::uint64_t>(bytes);
    return std::clamp(capacity, Timeshift::kMinCapacity, Timeshift::kMaxCapacity);
}

// A deadline `timeout` from now; a time-out too long for the clock waits as long
// as the clock can count.
std::chrono::steady_clock::time_point timeshift_deadline(std::chrono::nanoseconds timeout) {
    const auto now = std::chrono::steady_clock::now();
    // Comparing with the room left comes before the addition, since now + timeout could overflow
    // for a huge time-out.
    const auto room = std::chrono::steady_clock::time_point::max() - now;
    if (timeout <= std::chrono::nanoseconds::zero()) return now;
    if (timeout >= room) return std::chrono::steady_clock::time_point::max();
    return now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout);
}

}  // namespace

void Timeshift::push(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    {
        std::lock_guard lock(mutex_);
        if (end_) return;
        while (!bytes.empty()) {
            if (chunks_.empty() || chunks_.back().size() >= kChunkBytes) {
                std::vector<std::uint8_t> chunk;
                chunk.reserve(kChunkBytes);
                chunks_.push_back(std::move(chunk));
            }
            auto& last = chunks_.back();
            // Fills the last chunk before another is started: 100,000 bytes pushed into an empty
            // buffer make chunks of 65,536 and 34,464.
            const std::size_t take = std::min(bytes.size(), kChunkBytes - last.size());
            last.insert(last.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
            available_ += take;
            written_ += take;
            bytes = bytes.subspan(take);
        }
        // The excess goes only after the whole append, so a push larger than the capacity keeps
        // its newest bytes.
        trim();
    }
    // Notified after the lock is released, so a woken reader need not wait for this thread to let
    // go of it.
    readers_.notify_all();
}

void Timeshift::set_byte_rate(double bytes_per_second) {
    // The comparisons are false for a rate that is not a number.
    if (!(bytes_per_second >= kMinByteRate && bytes_per_second <= kMaxByteRate)) return;
    std::lock_guard lock(mutex_);
    byte_rate_ = bytes_per_second;
    capacity_ = timeshift_capacity_for(bytes_per_second);
    trim();
}

void Timeshift::push_title_mark(std::optional<std::string> title) {
    std::lock_guard lock(mutex_);
    if (title_marks_.size() >= kMaxTitleMarks) title_marks_.pop_front();
    // The mark sits before the next byte to be pushed. Even if the cursor is already there, it
    // stays queued until the next read or trim collects it.
    title_marks_.push_back(TitleMark{written_, std::move(title)});
}

void Timeshift::trim() {
    while (available_ > capacity_ && !chunks_.empty()) {
        const std::uint64_t excess = available_ - capacity_;
        const std::uint64_t rest = chunks_.front().size() - front_offset_;
        // The cut falls inside the front chunk: with 4,200,000 bytes unread and a capacity of
        // 4,194,304, the offset moves by 5,696 and the chunk stays. An excess equal to the rest
        // removes the chunk instead, so the front never remains fully consumed.
        if (excess < rest) {
            front_offset_ += excess;
            available_ = capacity_;
            consumed_ += excess;
            dropped_ += excess;
            break;
        }
        chunks_.pop_front();
        front_offset_ = 0;
        available_ -= rest;
        consumed_ += rest;
        dropped_ += rest;
    }
    take_reached_marks();
}

void Timeshift::take_reached_marks() {
    // Marks are queued in rising position order, so the first one beyond the cursor ends the
    // search. A mark at 1,000 is taken once 1,000 bytes are consumed, before the byte that follows
    // it.
    while (!title_marks_.empty() && title_marks_.front().position <= consumed_) {
        pending_ = PendingTitle{std::move(title_marks_.front().title)};
        title_marks_.pop_front();
    }
}

// Called under the lock. While available_ is above zero the front chunk exists and holds unread
// bytes, so each pass copies at least one byte.
std::size_t Timeshift::copy_out(std::span<std::uint8_t> out) {
    std::size_t copied = 0;
    while (copied < out.size() && available_ > 0) {
        auto& front = chunks_.front();
        const std::size_t rest = front.size() - static_cast<std::size_t>(front_offset_);
        const std::size_t take = std::min(rest, out.size() - copied);
        std::memcpy(out.data() + copied, front.data() + front_offset_, take);
        copied += take;
        front_offset_ += take;
        available_ -= take;
        consumed_ += take;
        if (front_offset_ == front.size()) {
            chunks_.pop_front();  // frees the chunk as soon as the cursor leaves it
            front_offset_ = 0;
        }
    }
    return copied;
}

media::Result<std::size_t> Timeshift::read(std::span<std::uint8_t> out, std::chrono::nanoseconds timeout) {
    if (out.empty()) return std::size_t{0};
    const auto deadline = timeshift_deadline(timeout);
    std::unique_lock lock(mutex_);
    for (;;) {
        // Data is tested before the end, so what was buffered when the stream ended or failed is
        // still delivered.
        if (available_ > 0) {
            const std::size_t copied = copy_out(out);
            take_reached_marks();
            return copied;
        }
        if (end_) {
            if (end_->kind == TimeshiftEnd::Kind::Failed)
                return tl::unexpected(media::Error::io(media::IoKind::Other, end_->message));
            return std::size_t{0};
        }
        // Tested after data and end, so a zero time-out still answers whatever is ready. The loop
        // also absorbs wake-ups that brought nothing.
        if (std::chrono::steady_clock::now() >= deadline)
            return tl::unexpected(media::Error::io(media::IoKind::WouldBlock, "operation would block"));
        readers_.wait_until(lock, deadline);
    }
}

std::optional<PendingTitle> Timeshift::take_pending() {
    std::lock_guard lock(mutex_);
    // The exchange empties the slot; moving out of an optional alone would leave it engaged and
    // the title would be reported twice.
    return std::exchange(pending_, std::nullopt);
}

void Timeshift::set_paused(bool paused) {
    std::lock_guard lock(mutex_);
    const std::int64_t now = clock::monotonic_ms();
    if (paused) {
        // A repeated pause keeps the first start time, so the time already paused is not lost.
        if (!pause_started_ms_) pause_started_ms_ = now;
        return;
    }
    if (!pause_started_ms_) return;
    paused_total_ms_ = timeshift_add_saturating(paused_total_ms_, std::max<std::int64_t>(0, now - *pause_started_ms_));
    pause_started_ms_.reset();
}

void Timeshift::close() {
    {
        std::lock_guard lock(mutex_);
        // With bytes still unread no end is recorded, and the reader can go on draining them.
        if (available_ != 0 || end_) return;
        end_ = TimeshiftEnd::closed();
    }
    readers_.notify_all();
}

void Timeshift::finish(TimeshiftEnd end) {
    {
        std::lock_guard lock(mutex_);
        if (!end_) end_ = std::move(end);
    }
    readers_.notify_all();
}

bool Timeshift::wait_for_end(std::chrono::nanoseconds timeout) const {
    std::unique_lock lock(mutex_);
    // Pushes wake this wait too; the predicate sends it back to sleep until an end is recorded.
    return readers_.wait_for(lock, timeout, [&] { return end_.has_value(); });
}

std::optional<TimeshiftEnd> Timeshift::end_state() const {
    std::lock_guard lock(mutex_);
    return end_;
}

TimeshiftStatus Timeshift::snapshot() const {
    std::lock_guard lock(mutex_);
    std::int64_t paused_ms = paused_total_ms_;
    // A pause still running is added to a local copy only, since set_paused adds it to the total
    // on resume and would otherwise count it twice.
    if (pause_started_ms_) {
        const std::int64_t running = std::max<std::int64_t>(0, clock::monotonic_ms() - *pause_started_ms_);
        paused_ms = timeshift_add_saturating(paused_ms, running);
    }
    TimeshiftStatus status;
    status.delay = timeshift_millis_to_duration(paused_ms);
    status.dropped = dropped_;
    if (byte_rate_ && *byte_rate_ > 0.0) {
        status.buffered = timeshift_seconds_to_duration(static_cast<double>(available_) / *byte_rate_);
        status.window = timeshift_seconds_to_duration(static_cast<double>(capacity_) / *byte_rate_);
        // Audio older than the window has been dropped, so the delay cannot exceed it: after two
        // hours of pause with a 30-minute window, it shows 30 minutes.
        if (status.window) status.delay = std::min(status.delay, *status.window);
    }
    return status;
}

}  // namespace larkspin::live
