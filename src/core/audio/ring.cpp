#include "core/audio/ring.hpp"

#include <algorithm>
#include <new>
#include <vector>

namespace larkspin::audio {
namespace detail {

// Positions count samples since creation and only grow; the slot of position p
// is p % capacity. Each side owns one position and reads the other's with acquire.
struct RingStorage {
    explicit RingStorage(std::size_t cap) : capacity(cap), slots(cap) {}
    const std::size_t capacity;
    std::vector<float> slots;
    alignas(64) std::atomic<std::size_t> head{0};  // next sample to read (consumer)
    alignas(64) std::atomic<std::size_t> tail{0};  // next sample to write (producer)
};

}  // namespace detail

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
    return s.tail.load(std::memory_order_relaxed) - s.head.load(std::memory_order_acquire);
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
    std::size_t tail = s.tail.load(std::memory_order_acquire);
    for (;;) {
        s.head.store(tail, std::memory_order_release);
        const std::size_t again = s.tail.load(std::memory_order_acquire);
        if (again == tail)
            return;
        tail = again;
    }
}

std::size_t RingConsumer::queued() const noexcept
{
    const auto& s = *storage_;
    return s.tail.load(std::memory_order_acquire) - s.head.load(std::memory_order_relaxed);
}

}  // namespace larkspin::audio
