#include "core/musicbrainz/throttle.hpp"

#include "core/base/clock.hpp"

namespace larkspin::musicbrainz {
namespace {

Instant now() { return Instant(clock::monotonic_ms()); }

}  // namespace

Instant MusicbrainzThrottle::reserve() {
    const Instant at = now();
    const auto spacing = std::chrono::duration_cast<std::chrono::milliseconds>(min_spacing_);
    std::lock_guard lock(mutex_);
    const Instant slot = next_ && *next_ > at ? *next_ : at;
    next_ = slot + spacing;
    return slot;
}

void MusicbrainzThrottle::wait_turn() {
    const Instant slot = reserve();
    const Instant at = now();
    // The program's exit ends the wait: the request then gives up at once.
    if (slot > at) (void)clock::pause_unless_stopping(slot - at);
}

void MusicbrainzThrottle::back_off(std::chrono::milliseconds delay) {
    const Instant candidate = now() + delay;
    std::lock_guard lock(mutex_);
    if (!next_ || *next_ < candidate) next_ = candidate;
}

std::optional<Instant> MusicbrainzThrottle::next_slot() const {
    std::lock_guard lock(mutex_);
    return next_;
}

std::shared_ptr<MusicbrainzThrottle> musicbrainz_throttle() {
    // The service's limit is per client address, not per caller, so the process
    // holds exactly one throttle; the static's initialisation is the once-only
    // creation that concurrent first calls wait for.
    static const std::shared_ptr<MusicbrainzThrottle> shared =
        std::make_shared<MusicbrainzThrottle>(kMinRequestSpacing);
    return shared;
}

}  // namespace larkspin::musicbrainz
