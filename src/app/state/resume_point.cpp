/*
 * Saves the current playback point into a profile's settings. The public path runs in two stages:
 * save gathers the point and notes the active profile's id, then save_to_profile leases the pool
 * for that id and hands both values to write_point. An empty answer means nothing was saved; a
 * failed lease or write is also logged as a warning, while the early checks in save end quietly.
 */
#include "app/state/resume_point.hpp"

#include <string>

#include "core/base/clock.hpp"
#include "app/state/app_state.hpp"
#include "core/db/pool.hpp"
#include "core/db/transaction.hpp"
#include "core/logging/log.hpp"
#include "app/preferences/setting_table.hpp"

namespace larkspin::resume_point {

namespace {

constexpr std::string_view kResumePointLogTarget = "larkspin_lib::startup::resume_point";
// An UPDATE whose key matches no row succeeds without storing anything, so both keys need their
// rows beforehand.
constexpr std::string_view kUpdateSetting =
    "UPDATE profile_setting\n"
    "            SET value = ?, updated_at = ?\n"
    "          WHERE key = ?";
constexpr std::string_view kTrackKey = preferences::setting::last_track_id.key;
constexpr std::string_view kPositionKey = preferences::setting::last_position_ms.key;

tl::expected<void, AppError> write_point(db::Pool& pool, const state::PlaybackPoint& point) {
    auto tx = state::profile_setting_write_lock(pool);
    if (!tx) return tl::unexpected(tx.error());
    const auto now = clock::now_ms();
    // The first error skips the remaining steps, commit included, so a new track id is not stored
    // beside the old track's position.
    auto done = (*tx)->execute(kUpdateSetting, std::to_string(point.track_id), now, kTrackKey)
                    .and_then([&] { return (*tx)->execute(kUpdateSetting, std::to_string(point.position_ms), now, kPositionKey); })
                    .and_then([&] { return tx->commit(); });
    if (!done) return tl::unexpected(AppError(done.error()));  // the transaction rolls back as it drops
    return {};
}

}  // namespace

std::optional<state::PlaybackPoint> save(AppState& state) {
    const auto source = state.playback_position_source();
    if (!source) return std::nullopt;
    const auto point = source->current();
    if (!point || point->track_id <= 0) return std::nullopt;

    // The id is only a snapshot, which is why it is passed on and checked again when the pool is
    // leased.
    const auto peek = state.profile_slot().try_active_profile_id();
    if (peek.busy || !peek.id) return std::nullopt;
    return save_to_profile(state, *peek.id, *point);
}

std::optional<state::PlaybackPoint> save_to_profile(AppState& state, std::int64_t profile_id,
                                                    const state::PlaybackPoint& point) {
    // Another profile became active since the peek, or none is: the point is lost
    // and said so, as for a failed write.
    auto leased = state.profile_pool_for(profile_id);
    if (!leased) {
        log::warn(kResumePointLogTarget, "resume point not persisted", {{"err", leased.error().to_string()}});
        return std::nullopt;
    }

    if (auto written = write_point(*leased->first, point); !written) {
        log::warn(kResumePointLogTarget, "resume point not persisted", {{"err", written.error().to_string()}});
        return std::nullopt;
    }
    return point;
}

}  // namespace larkspin::resume_point
