/*
 * Orders competing play requests with two atomic counters in the engine's state: one hands out
 * rising numbers, the other holds the largest number claimed so far.
 */
#include "app/external_playback/intent.hpp"

namespace larkspin::external_playback {

std::uint64_t new_intent(audio::PlaybackState& state) noexcept {
    return state.intent_counter.fetch_add(1, std::memory_order_acq_rel) + 1;
}

bool claim_intent(audio::PlaybackState& state, std::uint64_t intent) noexcept {
    std::uint64_t seen = state.newest_intent.load(std::memory_order_acquire);
    // A failed exchange reloads seen, so the comparison is repeated against the latest claim. With
    // 5 claimed, 5 or 6 succeeds and 4 gives way.
    while (intent >= seen) {
        if (state.newest_intent.compare_exchange_weak(seen, intent, std::memory_order_acq_rel,
                                                      std::memory_order_acquire))
            return true;
    }
    return false;
}

bool overtaken(const audio::PlaybackState& state, std::uint64_t intent) noexcept {
    return state.newest_intent.load(std::memory_order_acquire) > intent;
}

}  // namespace larkspin::external_playback
