/*
 * Reads the engine's equaliser block into snapshots and JSON, writes its two values to the
 * profile, and closes a change that a setter has already made live. persist_eq drives this:
 * save_eq stores what the block holds, then settle_eq restores the setter's snapshot if that
 * failed and emits the state. The block is shared through atomics, so the snapshot has to be taken
 * before the setter changes it.
 */
#include "app/player/eq_persist.hpp"

#include <atomic>
#include <exception>
#include <string_view>

#include "app/preferences/profile_setting_write.hpp"
#include "app/preferences/setting_value_text.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/audio/engine/now_playing_records.hpp"
#include "core/dsp/eq_publish.hpp"
#include "core/logging/log.hpp"
#include "core/wire/json_writer.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::player {

namespace {

void restore_eq(eq::EqBlock& block, const EqSnapshot& previous) noexcept {
    eq::publish_bands(block, previous.gains_db);
    block.eq_enabled.store(previous.enabled ? 1 : 0, std::memory_order_relaxed);
    // Raised last with release order: a reader that sees the flag through an acquire load also
    // sees the gains and the enabled value stored above.
    block.eq_changed.store(1, std::memory_order_release);
}

void emit_eq_state(const framework::AppHandle* app, const eq::EqBlock& block) noexcept {
    if (app == nullptr) return;
    try {
        app->emit(audio::kEqEvent, eq_state_json(block));
    } catch (const std::exception&) {
        // The equaliser is set and saved; only the interface's refresh is missed.
    }
}

}  // namespace

EqSnapshot eq_snapshot(const eq::EqBlock& block) noexcept {
    EqSnapshot s;
    s.enabled = block.eq_enabled.load(std::memory_order_relaxed) != 0;
    // The block keeps whole tenths of a dB: a stored -15 reads as -1.5.
    for (std::size_t i = 0; i < eq::kBandCount; ++i)
        s.gains_db[i] = static_cast<float>(block.eq_bands[i].load(std::memory_order_relaxed)) / 10.0F;
    return s;
}

std::string eq_bands_json(const eq::EqBlock& block) {
    const auto gains = eq_snapshot(block).gains_db;
    std::string out = "[";
    for (std::size_t i = 0; i < gains.size(); ++i) {
        if (i > 0) out += ',';
        wire::append_f32(out, gains[i]);
    }
    out += ']';
    return out;
}

std::string eq_state_json(const eq::EqBlock& block) { return audio::record_json(eq::current_state(block)); }

tl::expected<void, AppError> save_eq(db::Pool& profile_pool, const eq::EqBlock& block) {
    // Both values are read before the first write, so a change made while the database works does
    // not reach this save.
    const bool enabled = block.eq_enabled.load(std::memory_order_relaxed) != 0;
    const auto bands = eq_bands_json(block);
    if (auto saved = settings::upsert_profile_setting(profile_pool, kEqEnabledKey, preferences::bool_text(enabled),
                                                         preferences::SettingValueType::Bool);
        !saved)
        return saved;
    return settings::upsert_profile_setting(profile_pool, kEqBandsKey, bands, preferences::SettingValueType::Json);
}

void settle_eq(const EqSnapshot& previous, bool saved, eq::EqBlock& block, const framework::AppHandle* app) noexcept {
    // Restoring comes before the emit, so after a failed save the event shows the old values.
    if (!saved) restore_eq(block, previous);
    emit_eq_state(app, block);
}

}  // namespace larkspin::player

namespace larkspin::eq {

tl::expected<void, AppError> persist_eq(const player::EqSnapshot& previous, const framework::AppHandle* app,
                                        const AppState& state, audio::AudioEngine& engine) {
    auto& block = engine.state().eq;
    // Starts as success: without an active profile nothing is written, and settle_eq keeps the
    // live change.
    tl::expected<void, AppError> saved;
    if (auto leased = state.profile_pool()) saved = player::save_eq(**leased, block);
    player::settle_eq(previous, saved.has_value(), block, app);
    return saved;
}

}  // namespace larkspin::eq
