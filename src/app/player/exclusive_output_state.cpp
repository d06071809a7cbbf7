#include "app/player/exclusive_output_state.hpp"

#include "core/audio/engine/engine.hpp"
#include "core/audio/exclusive/refusal.hpp"

namespace larkspin::player {

std::optional<std::string> refusal_word(std::uint8_t fallback_mark) {
    constexpr auto kHighest = static_cast<std::uint8_t>(exclusive::ExclusiveRefusal::Unknown) + 1;
    if (fallback_mark == 0 || fallback_mark > kHighest) return std::nullopt;
    return std::string(exclusive::refusal_name(static_cast<exclusive::ExclusiveRefusal>(fallback_mark - 1)));
}

ExclusiveOutputState read_exclusive_output_state(const audio::AudioEngine& engine) {
    return {engine.exclusive_requested.load(), engine.exclusive_engaged.load(),
            refusal_word(engine.state().exclusive_fallback.load())};
}

}  // namespace larkspin::player
