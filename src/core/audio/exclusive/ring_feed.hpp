#pragma once
// Binds the exclusive render loop to the same sample ring and playback state the
// shared-mode callback uses, so that the decoder feeds both outputs alike. DoP
// words travel through the float ring as bit patterns and come out unchanged.
#include <memory>

#include "core/audio/exclusive/render_feed.hpp"
#include "core/audio/playback_state.hpp"
#include "core/audio/ring.hpp"

namespace larkspin::exclusive {

class RingFeed final : public RenderFeed {
public:
    RingFeed(audio::RingConsumer consumer, std::shared_ptr<audio::PlaybackState> state);

    Controls controls() noexcept override;
    bool pop(std::uint32_t& element) noexcept override;
    std::size_t queued() const noexcept override;
    void discard_all() noexcept override;
    void add_consumed(std::uint64_t samples) noexcept override;

private:
    audio::RingConsumer consumer_;
    std::shared_ptr<audio::PlaybackState> state_;
};

}  // namespace larkspin::exclusive
