#include "app/player_actions/engine_ops.hpp"

#include "core/audio/engine/engine.hpp"
#include "core/audio/output/position.hpp"

namespace larkspin::player_actions {

std::uint64_t position_ms(audio::AudioEngine& engine) {
    return engine.resume_records().position_ms(engine.state());
}

tl::expected<void, CoreError> seek(audio::AudioEngine& engine, std::uint64_t target_ms) {
    if (engine.resume_records().seek(engine.state(), target_ms) != output::SeekRoute::Send) return {};
    return engine.send(audio::AudioCmd::Seek{target_ms});
}

LoadingMark mark_loading(audio::PlaybackState& state) noexcept {
    constexpr auto kLoading = static_cast<std::uint8_t>(audio::PlayerState::Loading);
    std::uint8_t seen = state.player_state.load(std::memory_order_acquire);
    const std::uint8_t before = seen > static_cast<std::uint8_t>(audio::PlayerState::Ended) ? 0 : seen;
    // A value above 4 reads as idle but is swapped from as it stands.
    if (!state.player_state.compare_exchange_strong(seen, kLoading, std::memory_order_acq_rel)) return std::nullopt;
    // A load began: a seek recorded at rest no longer belongs to what will play.
    state.load_serial.fetch_add(1, std::memory_order_acq_rel);
    return before;
}

void unmark_loading(audio::PlaybackState& state, const LoadingMark& mark) noexcept {
    if (!mark) return;
    auto loading = static_cast<std::uint8_t>(audio::PlayerState::Loading);
    const bool restored = state.player_state.compare_exchange_strong(loading, *mark, std::memory_order_acq_rel);
    if (restored && *mark == static_cast<std::uint8_t>(audio::PlayerState::Loading))
        state.load_serial.fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace larkspin::player_actions
