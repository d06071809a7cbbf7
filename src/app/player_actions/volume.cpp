/*
 * Applies a volume to the engine, then publishes it as shared state and an event, and last saves
 * it to the active profile. Steps are worked out in whole percentage points from the engine's
 * published volume and go through the same setter, so both routes announce and store alike. A
 * failed send stops the sequence, while a failed save does not undo what was applied.
 */
#include "app/player_actions/volume.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>

#include "app/player_actions/context.hpp"
#include "app/preferences/setting_statement.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/base/clock.hpp"
#include "core/logging/log.hpp"
#include "core/wire/codec.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::player_actions {
namespace {

// Updates the seeded row only: a profile without it keeps no volume. "{key}" is
// the volume row's key, written in.
constexpr std::string_view kSaveVolume =
    "UPDATE profile_setting\n"
    "SET value = ?, updated_at = ?\n"
    "WHERE key = '{key}'";

// Built on the first call and reused; initialising a local static is thread-safe, so concurrent
// first saves are fine.
const std::string& save_volume_sql() {
    static const std::string sql = preferences::with_key_written_in(kSaveVolume, preferences::setting::volume);
    return sql;
}

// The clamped volume as a bare JSON number, in the record writer's float form
// (shortest text that reads back as the same float, a whole number keeping ".0").
std::string volume_json(float volume) { return wire::to_json(volume); }

}  // namespace

std::int64_t volume_percent(float volume) noexcept {
    // Rounding matters because 0.29F is slightly below 0.29: scaled it is about 28.999999, which
    // truncation would turn into 28.
    const double scaled = std::round(static_cast<double>(volume) * 100.0);
    if (std::isnan(scaled)) return 0;
    // The limit as a double rounds up to 2^63, one past the largest integer, so the test needs >=
    // to keep the cast below in range.
    if (scaled >= static_cast<double>(std::numeric_limits<std::int64_t>::max()))
        return std::numeric_limits<std::int64_t>::max();
    if (scaled <= static_cast<double>(std::numeric_limits<std::int64_t>::min()))
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(scaled);
}

tl::expected<float, AppError> set_volume(const framework::AppHandle& app, float volume) {
    const auto ctx = context_of(app);
    if (!ctx) return tl::unexpected(not_set_up());
    if (auto sent = ctx->engine->send(audio::AudioCmd::SetVolume{volume}); !sent)
        return tl::unexpected(AppError(sent.error()));
    // NaN is not inside 0..1 either; it counts as silence.
    const float clamped = std::isnan(volume) ? 0.0F : std::clamp(volume, 0.0F, 1.0F);
    // Stored before the event goes out, so a listener that reads the state on receiving it finds
    // the new volume.
    ctx->engine->state().volume.store(clamped, std::memory_order_release);
    app.emit(kVolumeChangedEvent, volume_json(clamped));

    auto pool = ctx->state->profile_pool();
    // With no profile pool the volume still applies and counts as set; it just isn't saved.
    if (!pool) return clamped;
    const std::string stored = std::to_string(volume_percent(clamped));
    auto saved = (*pool)->with_connection(
        [&](db::SqliteConnection& conn) { return conn.execute(save_volume_sql(), stored, clock::now_ms()); });
    if (!saved) log::warn(kLogTarget, "player.volume not saved", {{"err", AppError(saved.error()).to_string()}});
    return clamped;
}

void step_volume(const framework::AppHandle& app, std::string_view surface, std::int32_t delta) {
    const auto ctx = context_of(app);
    if (!ctx) return;
    // Held from the read until the new volume is stored. Otherwise two +5 presses at 50 could both
    // read 50 and end at 55 instead of 60.
    const std::lock_guard step(ctx->actions->volume_step_lock);
    const std::int64_t current = volume_percent(ctx->engine->state().volume.load(std::memory_order_acquire));
    std::int64_t wanted = 0;
    // On overflow the sum saturates in the direction of delta, and the clamp then makes it 100 or
    // 0. An ordinary step of 98 + 5 gives 103, clamped to 100.
    if (__builtin_add_overflow(current, static_cast<std::int64_t>(delta), &wanted))
        wanted = delta > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    const std::int64_t target = std::clamp<std::int64_t>(wanted, 0, 100);
    // At a limit, such as 100 with +5, nothing is sent, announced or written.
    if (target == current) return;
    if (auto set = set_volume(app, static_cast<float>(target) / 100.0F); !set)
        log::warn(kLogTarget, "player action: volume failed", {{"err", set.error().to_string()}, {"surface", surface}});
}

}  // namespace larkspin::player_actions
