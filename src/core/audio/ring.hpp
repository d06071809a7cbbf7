#pragma once
// The sample ring between the decoder thread (the one producer) and an output
// callback (the one consumer): interleaved 32-bit float samples, fixed capacity,
// lock-free. Both ends share the storage by reference count, so either end may
// outlive the other.
//
// A producer that waits for room (or for the ring to drain) arms a level; the
// consumer rings the ring's doorbell once the queue is down to it, or when it
// goes away, so the producer sleeps instead of polling.
#include <atomic>
#include <cstddef>
#include <memory>
#include <span>
#include <utility>

#include "core/audio/doorbell.hpp"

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
    // Positions in the stream of samples, counted since the ring was made: the
    // next sample to push, and how far the consumer has taken (or discarded) it.
    // A position read from `written` is reached once `taken` is at or past it, as
    // everything pushed before it has then left the ring. 0 for an empty producer.
    std::size_t written() const noexcept;
    std::size_t taken() const noexcept;
    // True once the consumer end is gone (the output was closed), or for an empty producer.
    bool consumer_gone() const noexcept;
    explicit operator bool() const noexcept { return static_cast<bool>(storage_); }

    // The doorbell the consumer rings; others who must wake the producer (the
    // command channel) may ring it too.
    std::shared_ptr<Doorbell> doorbell() const noexcept;
    // Asks the consumer to ring the doorbell once at most `level` samples are
    // queued; one wish at a time, kept until cancel_wake(). Take the doorbell's
    // ticket before arming and check the level after, then wait.
    void wake_at(std::size_t level) const noexcept;
    void cancel_wake() const noexcept;
    // Marks everything pushed so far as the part a flush drops: the consumer's
    // discard_all() goes up to this mark and never past it, so a discard that
    // comes late (after the flush, once new samples are queued) drops nothing new.
    void mark_discard() const noexcept;

private:
    friend std::pair<RingProducer, class RingConsumer> make_ring(std::size_t);
    explicit RingProducer(std::shared_ptr<detail::RingStorage> s) : storage_(std::move(s)) {}
    std::shared_ptr<detail::RingStorage> storage_;
};

// Owned by the output callback; exactly one thread may use it at a time. Every
// operation is wait-free, allocates nothing and takes no lock; waking a producer
// that sleeps costs one futex wake.
class RingConsumer {
public:
    RingConsumer() = default;
    RingConsumer(RingConsumer&&) noexcept = default;
    RingConsumer& operator=(RingConsumer&& other) noexcept;
    RingConsumer(const RingConsumer&) = delete;
    RingConsumer& operator=(const RingConsumer&) = delete;
    // Wakes a waiting producer: the consumer end is gone.
    ~RingConsumer();

    // Takes one sample; false when the ring is empty. The slot is free at once.
    bool pop(float& out) noexcept;
    // Takes up to out.size() samples; returns how many.
    std::size_t pop_into(std::span<float> out) noexcept;
    // Pops do not wake the producer: the output calls this once per period,
    // after it has counted what it took into the playback clock, so that a
    // producer woken by an empty ring also finds the samples in the clock. Rings
    // the doorbell when the producer waits for a level the queue is at or below.
    void wake_producer() noexcept;
    // Drops what the producer marked (mark_discard), or everything queued on a
    // ring never marked (re-reading the producer position until it stands still),
    // and wakes the producer.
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
