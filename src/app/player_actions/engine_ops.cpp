#include "app/player_actions/engine_ops.hpp"

#include "app/player/announce.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/audio/output/position.hpp"

namespace larkspin::player_actions {

std::uint64_t position_ms(audio::AudioEngine& engine) {
    return engine.resume_records().position_ms(engine.state());
}

tl::expected<void, CoreError> seek(audio::AudioEngine& engine, std::uint64_t target_ms) {
    // While a profile switch runs a seek is not kept as a deferred seek (the switch
    // forgets those); a parked load still takes it.
    const bool may_defer = !engine.profile_switching.load();
    if (engine.resume_records().seek(engine.state(), target_ms, may_defer) != output::SeekRoute::Send) return {};
    return engine.send(audio::AudioCmd::Seek{target_ms});
}

tl::expected<void, CoreError> seek_and_announce(const framework::AppHandle& app, audio::AudioEngine& engine,
                                                std::uint64_t target_ms) {
    if (auto moved = seek(engine, target_ms); !moved) return moved;
    announce::announce_seek(app, static_cast<std::uint8_t>(engine.state().state()), target_ms);
    return {};
}

LoadingMark mark_loading(audio::PlaybackState& state) noexcept { return state.mark_loading(); }

void unmark_loading(audio::PlaybackState& state, const LoadingMark& mark) noexcept {
    if (mark) (void)state.unmark_loading(*mark);
}

}  // namespace larkspin::player_actions
