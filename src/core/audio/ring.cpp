#include "core/audio/ring.hpp"

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

namespace larkspin::audio {
namespace detail {

// Positions count samples since creation and only grow; the slot of position p
// is p % capacity. Each side owns one position and reads the other's with acquire.
struct RingStorage {
    static constexpr std::size_t kNoWake = std::numeric_limits<std::size_t>::max();
    static constexpr std::size_t kNoMark = std::numeric_limits<std::size_t>::max();

    explicit RingStorage(std::size_t cap) : capacity(cap), slots(cap) {}
    const std::size_t capacity;
    std::vector<float> slots;
    const std::shared_ptr<Doorbell> doorbell = std::make_shared<Doorbell>();
    alignas(64) std::atomic<std::size_t> head{0};  // next sample to read (consumer)
    alignas(64) std::atomic<std::size_t> tail{0};  // next sample to write (producer)
    // The queue level the producer waits for; kNoWake while it does not wait.
    alignas(64) std::atomic<std::size_t> wake_level{kNoWake};
    // How far a discard may go; kNoMark until the producer first marks it.
    std::atomic<std::size_t> discard_to{kNoMark};
};

}  // namespace detail

namespace {

// Consumer side: rings once when the queue is at or below the armed level. The
// fence orders the consumer's head store before its read of the level, against
// the producer's store of the level before its read of the head (seq_cst both).
void wake_if_due(detail::RingStorage& s) noexcept
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    std::size_t level = s.wake_level.load(std::memory_order_relaxed);
    if (level == detail::RingStorage::kNoWake)
        return;
    const std::size_t queued = s.tail.load(std::memory_order_acquire) - s.head.load(std::memory_order_relaxed);
    if (queued > level)
        return;
    if (s.wake_level.compare_exchange_strong(level, detail::RingStorage::kNoWake, std::memory_order_seq_cst))
        s.doorbell->ring();
}

}  // namespace

bool RingProducer::consumer_gone() const noexcept
{
    // Only the two ends share the storage, so a count of one means this end alone.
    return !storage_ || storage_.use_count() == 1;
}

std::pair<RingProducer, RingConsumer> make_ring(std::size_t capacity)
{
    auto storage = std::make_shared<detail::RingStorage>(std::max<std::size_t>(capacity, 1));
    return {RingProducer(storage), RingConsumer(storage)};
}

std::size_t RingProducer::push(std::span<const float> samples) noexcept
{
    auto& s = *storage_;
    const std::size_t tail = s.tail.load(std::memory_order_relaxed);
    const std::size_t head = s.head.load(std::memory_order_acquire);
    const std::size_t n = std::min(samples.size(), s.capacity - (tail - head));
    const std::size_t at = tail % s.capacity;
    const std::size_t first = std::min(n, s.capacity - at);
    std::copy_n(samples.begin(), first, s.slots.begin() + static_cast<std::ptrdiff_t>(at));
    std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(first), n - first, s.slots.begin());
    s.tail.store(tail + n, std::memory_order_release);
    return n;
}

std::size_t RingProducer::free_space() const noexcept
{
    return storage_->capacity - queued();
}

std::size_t RingProducer::queued() const noexcept
{
    const auto& s = *storage_;
    return s.tail.load(std::memory_order_relaxed) - s.head.load(std::memory_order_seq_cst);
}

std::size_t RingProducer::written() const noexcept
{
    return storage_ ? storage_->tail.load(std::memory_order_relaxed) : 0;
}

std::size_t RingProducer::taken() const noexcept
{
    return storage_ ? storage_->head.load(std::memory_order_acquire) : 0;
}

std::shared_ptr<Doorbell> RingProducer::doorbell() const noexcept
{
    return storage_ ? storage_->doorbell : nullptr;
}

void RingProducer::wake_at(std::size_t level) const noexcept
{
    if (storage_)
        storage_->wake_level.store(std::min(level, detail::RingStorage::kNoWake - 1), std::memory_order_seq_cst);
}

void RingProducer::cancel_wake() const noexcept
{
    if (storage_)
        storage_->wake_level.store(detail::RingStorage::kNoWake, std::memory_order_seq_cst);
}

void RingProducer::mark_discard() const noexcept
{
    if (storage_)
        storage_->discard_to.store(storage_->tail.load(std::memory_order_relaxed), std::memory_order_release);
}

std::size_t RingProducer::capacity() const noexcept
{
    return storage_->capacity;
}

bool RingConsumer::pop(float& out) noexcept
{
    auto& s = *storage_;
    const std::size_t head = s.head.load(std::memory_order_relaxed);
    if (s.tail.load(std::memory_order_acquire) == head)
        return false;
    out = s.slots[head % s.capacity];
    s.head.store(head + 1, std::memory_order_release);
    return true;
}

std::size_t RingConsumer::pop_into(std::span<float> out) noexcept
{
    auto& s = *storage_;
    const std::size_t head = s.head.load(std::memory_order_relaxed);
    const std::size_t n = std::min(out.size(), s.tail.load(std::memory_order_acquire) - head);
    // At most two contiguous stretches: up to the end of the storage, then from its start.
    const std::size_t at = head % s.capacity;
    const std::size_t first = std::min(n, s.capacity - at);
    std::copy_n(s.slots.begin() + static_cast<std::ptrdiff_t>(at), first, out.begin());
    std::copy_n(s.slots.begin(), n - first, out.begin() + static_cast<std::ptrdiff_t>(first));
    s.head.store(head + n, std::memory_order_release);
    return n;
}

void RingConsumer::discard_all() noexcept
{
    auto& s = *storage_;
    const std::size_t mark = s.discard_to.load(std::memory_order_acquire);
    if (mark != detail::RingStorage::kNoMark) {
        if (mark > s.head.load(std::memory_order_relaxed))
            s.head.store(mark, std::memory_order_release);
    } else {
        std::size_t tail = s.tail.load(std::memory_order_acquire);
        for (;;) {
            s.head.store(tail, std::memory_order_release);
            const std::size_t again = s.tail.load(std::memory_order_acquire);
            if (again == tail)
                break;
            tail = again;
        }
    }
    wake_if_due(s);
}

void RingConsumer::wake_producer() noexcept
{
    if (storage_)
        wake_if_due(*storage_);
}

RingConsumer& RingConsumer::operator=(RingConsumer&& other) noexcept
{
    if (this != &other) {
        RingConsumer gone(std::move(*this));
        storage_ = std::move(other.storage_);
    }
    return *this;
}

RingConsumer::~RingConsumer()
{
    if (!storage_)
        return;
    const std::shared_ptr<Doorbell> bell = storage_->doorbell;
    storage_.reset();  // the producer's consumer_gone() holds from here
    bell->ring();
}

std::size_t RingConsumer::queued() const noexcept
{
    const auto& s = *storage_;
    return s.tail.load(std::memory_order_acquire) - s.head.load(std::memory_order_relaxed);
}

}  // namespace larkspin::audio
