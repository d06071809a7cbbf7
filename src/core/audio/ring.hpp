#pragma once
// The sample ring between the decoder thread (the one producer) and an output
// callback (the one consumer): interleaved 32-bit float samples, fixed capacity,
// lock-free. Both ends share the storage by reference count, so either end may
// outlive the other.
#include <atomic>
#include <cstddef>
#include <memory>
#include <span>
#include <utility>

namespace larkspin::audio {

// Capacity of the ring that every shared-mode open creates (4 s of 48 kHz stereo).
inline constexpr std::size_t kSharedRingSamples = 384000;

namespace detail {
struct RingStorage;
}

// Owned by the decoder thread; exactly one thread may use it at a time.
class RingProducer {
public:
    RingProducer() = default;
    // Copies as many leading samples of `samples` as fit; returns how many. Never blocks.
    std::size_t push(std::span<const float> samples) noexcept;
    // Samples that could be pushed now.
    std::size_t free_space() const noexcept;
    // Samples waiting for the consumer (an upper bound while the consumer runs).
    std::size_t queued() const noexcept;
    std::size_t capacity() const noexcept;
    // True once the consumer end is gone (the output was closed), or for an empty producer.
    bool consumer_gone() const noexcept;
    explicit operator bool() const noexcept { return static_cast<bool>(storage_); }

private:
    friend std::pair<RingProducer, class RingConsumer> make_ring(std::size_t);
    explicit RingProducer(std::shared_ptr<detail::RingStorage> s) : storage_(std::move(s)) {}
    std::shared_ptr<detail::RingStorage> storage_;
};

// Owned by the output callback; exactly one thread may use it at a time. Every
// operation is wait-free, allocates nothing and takes no lock.
class RingConsumer {
public:
    RingConsumer() = default;
    // Takes one sample; false when the ring is empty. The slot is free at once.
    bool pop(float& out) noexcept;
    // Takes up to out.size() samples; returns how many.
    std::size_t pop_into(std::span<float> out) noexcept;
    // Drops everything queued, re-reading the producer position until it stands still.
    void discard_all() noexcept;
    std::size_t queued() const noexcept;
    explicit operator bool() const noexcept { return static_cast<bool>(storage_); }

private:
    friend std::pair<RingProducer, RingConsumer> make_ring(std::size_t);
    explicit RingConsumer(std::shared_ptr<detail::RingStorage> s) : storage_(std::move(s)) {}
    std::shared_ptr<detail::RingStorage> storage_;
};

// A new empty ring of `capacity` samples (at least 1).
std::pair<RingProducer, RingConsumer> make_ring(std::size_t capacity);

}  // namespace larkspin::audio
