/*
 * Translates the engine's exclusive-output flags and its numeric fallback mark into the record the
 * interface reads.
 */
#include "app/player/exclusive_output_state.hpp"

#include "core/audio/engine/engine.hpp"
#include "core/audio/exclusive/refusal.hpp"

namespace larkspin::player {

std::optional<std::string> refusal_word(std::uint8_t fallback_mark) {
    const auto refusal = exclusive::refusal_of_fallback_code(fallback_mark);
    if (!refusal) return std::nullopt;
    return std::string(exclusive::refusal_name(*refusal));
}

ExclusiveOutputState read_exclusive_output_state(const audio::AudioEngine& engine) {
    // Three separate loads: a reopen between them can show in some fields only.
    return {engine.exclusive_requested.load(), engine.exclusive_engaged.load(),
            refusal_word(engine.state().exclusive_fallback.load())};
}

}  // namespace larkspin::player
