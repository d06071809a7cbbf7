/*
 * Adapts the sample ring and the playback flags to what the render loop reads. The flags are
 * loaded one by one in relaxed order, so a single Controls may mix values set at slightly
 * different moments. An empty ring leaves the caller's element untouched.
 */
#include "core/audio/exclusive/ring_feed.hpp"

#include <bit>

namespace larkspin::exclusive {

RingFeed::RingFeed(audio::RingConsumer consumer, std::shared_ptr<audio::PlaybackState> state)
    : consumer_(std::move(consumer)), state_(std::move(state)) {}

RenderFeed::Controls RingFeed::controls() noexcept {
    Controls c;
    c.paused = state_->paused.load(std::memory_order_relaxed);
    c.flush = state_->flushing.load(std::memory_order_relaxed);
    c.normalize = state_->normalize.load(std::memory_order_relaxed);
    c.volume = state_->volume.load(std::memory_order_relaxed);
    return c;
}

bool RingFeed::pop(std::uint32_t& element) noexcept {
    float x = 0.0F;
    if (!consumer_.pop(x)) return false;
    // A bit copy, not a numeric conversion: 1.0F comes out as 0x3F800000, not as 1.
    element = std::bit_cast<std::uint32_t>(x);
    return true;
}

std::size_t RingFeed::queued() const noexcept { return consumer_.queued(); }

void RingFeed::discard_all() noexcept { consumer_.discard_all(); }

void RingFeed::add_consumed(std::uint64_t samples) noexcept {
    state_->output_samples.fetch_add(samples, std::memory_order_relaxed);
    // Once per period, after the count: a decoder woken here sees the samples in the clock.
    consumer_.wake_producer();
}

}  // namespace larkspin::exclusive
