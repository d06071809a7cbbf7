#pragma once
// What the exclusive render loop reads from the rest of the engine: the consumer
// end of the sample ring, the shared playback flags, and the counter of samples
// taken. An adapter binds it to the engine's ring and shared state; tests bind it
// to a table. Used only on the exclusive output thread; every call is wait-free
// and allocates nothing.
#include <cstddef>
#include <cstdint>

namespace larkspin::exclusive {

class RenderFeed {
public:
    struct Controls {
        bool paused = false;
        bool flush = false;
        bool normalize = false;
        float volume = 1.0F;
    };

    RenderFeed() = default;
    RenderFeed(const RenderFeed&) = delete;
    RenderFeed& operator=(const RenderFeed&) = delete;
    virtual ~RenderFeed() = default;

    // The flags and volume, read once per period.
    virtual Controls controls() noexcept = 0;
    // Takes one ring element (float bits, or a DoP word in the low 16 bits); its
    // slot is free at once. False when the ring is empty.
    virtual bool pop(std::uint32_t& element) noexcept = 0;
    // Elements waiting now.
    virtual std::size_t queued() const noexcept = 0;
    // Drops everything queued, re-reading the producer position until it stands still.
    virtual void discard_all() noexcept = 0;
    // Adds to the shared count of samples the output has taken, once per period
    // after its pops, and wakes a producer waiting for that room.
    virtual void add_consumed(std::uint64_t samples) noexcept = 0;
};

}  // namespace larkspin::exclusive
