// The equaliser commands. A setter changes the engine's block first, so the change
// is heard without a new load, then saves both equaliser keys of the active
// profile; a failed save puts the block back as the setter found it.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/commands/player/float_argument.hpp"
#include "app/commands/player/player_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/player/eq_persist.hpp"
#include "app/player/eq_presets.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/audio/engine/now_playing_records.hpp"
#include "core/dsp/eq_publish.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::commands {

namespace {

// A gain in dB as the block holds it: clamped to the band range first, then tenths
// of a dB rounded half away from zero (an infinity clamps like any other value).
std::int16_t eq_band_tenths(float gain_db) noexcept {
    const float clamped = std::clamp(gain_db, -audio::kEqMaxGainDb, audio::kEqMaxGainDb);
    return static_cast<std::int16_t>(std::lround(clamped * 10.0F));
}

audio::EqState player_get_eq(std::shared_ptr<audio::AudioEngine> engine) {
    return eq::current_state(engine->state().eq);
}

tl::expected<void, AppError> player_set_eq_preset(std::shared_ptr<framework::AppHandle> app, std::shared_ptr<AppState> state,
                                           std::shared_ptr<audio::AudioEngine> engine, std::string preset_key) {
    const auto gains = eq::find_preset(preset_key);
    if (!gains) return tl::unexpected(AppError::other(player::unknown_eq_preset_text(preset_key)));
    auto& block = engine->state().eq;
    const auto previous = player::eq_snapshot(block);
    eq::publish_bands(block, *gains);
    return eq::persist_eq(previous, app.get(), *state, *engine);
}

tl::expected<void, AppError> player_set_eq_band(std::shared_ptr<framework::AppHandle> app, std::shared_ptr<AppState> state,
                                         std::shared_ptr<audio::AudioEngine> engine, std::uint64_t index,
                                         double gain_db) {
    auto& block = engine->state().eq;
    const auto previous = player::eq_snapshot(block);
    if (index < eq::kBandCount) {
        // Only this band is stored, so a concurrent change of another band stays.
        block.eq_bands[index].store(eq_band_tenths(float_argument(gain_db)), std::memory_order_relaxed);
        block.eq_changed.store(1, std::memory_order_release);
    }
    return eq::persist_eq(previous, app.get(), *state, *engine);
}

tl::expected<void, AppError> player_set_eq_enabled(std::shared_ptr<framework::AppHandle> app,
                                            std::shared_ptr<AppState> state,
                                            std::shared_ptr<audio::AudioEngine> engine, bool enabled) {
    auto& block = engine->state().eq;
    const auto previous = player::eq_snapshot(block);
    block.eq_enabled.store(enabled ? 1 : 0, std::memory_order_relaxed);
    block.eq_changed.store(1, std::memory_order_release);
    return eq::persist_eq(previous, app.get(), *state, *engine);
}

}  // namespace

void register_player_eq_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_command("player_get_eq", player_get_eq, inject<audio::AudioEngine>("engine")));
    table.add(async_blocking_command("player_set_eq_preset", player_set_eq_preset, app_param, inject<AppState>("state"),
                                     inject<audio::AudioEngine>("engine"), arg<std::string>("presetKey")));
    table.add(async_blocking_command("player_set_eq_band", player_set_eq_band, app_param, inject<AppState>("state"),
                                     inject<audio::AudioEngine>("engine"), arg<std::uint64_t>("index"),
                                     arg<double>("gainDb")));
    table.add(async_blocking_command("player_set_eq_enabled", player_set_eq_enabled, app_param, inject<AppState>("state"),
                                     inject<audio::AudioEngine>("engine"), arg<bool>("enabled")));
}

}  // namespace larkspin::commands
