#include "app/state/activation.hpp"

#include <string>

#include "core/base/clock.hpp"
#include "app/db/profile_db_open.hpp"
#include "app/preferences/player_settings.hpp"
#include "platform/power/worker.hpp"
#include "app/state/app_state.hpp"
#include "core/db/pool.hpp"
#include "core/db/setting_upsert.hpp"
#include "core/logging/log.hpp"

namespace larkspin::state {

namespace {

constexpr std::string_view kActivationLogTarget = "larkspin::state";

constexpr std::string_view kLastProfileKey = "app.last_profile_id";

AppError from_core(CoreError error) {
    if (const auto* db = std::get_if<CoreError::Database>(&error.value())) return AppError(db->error);
    return AppError(std::move(error));
}

// The sound settings follow the profile. No engine takes them yet: they are read
// (which checks and clamps them) and kept in the log. The keep-awake worker
// learns the profile's switch.
void reload_sound_settings(db::Pool& profile_pool, std::int64_t profile_id) {
    const auto settings = preferences::read_player_settings(profile_pool);
    log::debug(kActivationLogTarget, "sound settings of the active profile loaded", {{"profile_id", profile_id}});
    power::set_keep_awake(settings.keep_awake);
}

tl::expected<void, AppError> record_last_profile(db::Pool& app_pool, std::int64_t profile_id, std::int64_t now) {
    auto written =
        db::upsert_app_setting(app_pool, kLastProfileKey, std::to_string(profile_id), db::SettingType::Int, now);
    if (!written) return tl::unexpected(AppError(written.error()));
    return {};
}

void stop_watchers(const ProfileFollowers& followers) {
    if (followers.stop_watchers) followers.stop_watchers();
}

// Watching is best effort: a profile whose watched folders cannot be read is
// still switched to, and the failure is only logged.
void restore_watchers(const ProfileFollowers& followers, db::Pool& pool, std::string_view message,
                      std::string_view field) {
    if (!followers.restore_watchers) return;
    if (auto restored = followers.restore_watchers(pool); !restored) {
        log::warn(kActivationLogTarget, message, {{field, restored.error().to_string()}});
    }
}

// Undoes the stop of the switch's watchers for the profile that stays active.
void restore_watchers_after_failed_switch(AppState& state, const ProfileFollowers& followers) {
    auto leased = state.profile_pool();
    if (!leased) return;
    restore_watchers(followers, **leased, "watcher restore after a failed profile switch failed", "restore_err");
}

}  // namespace

void retire_profile_pool(ActiveProfile previous) { previous.close(); }

tl::expected<void, AppError> activate_profile(AppState& state, std::int64_t profile_id) {
    const auto& paths = state.paths();
    if (auto made = paths.ensure_profile_dirs(profile_id); !made) return tl::unexpected(made.error());
    auto opened = profile_db::open(paths.profile_db_path(profile_id), paths.app_db_path());
    if (!opened) return tl::unexpected(opened.error());

    auto previous =
        state.profile_slot().replace(ActiveProfile::make(profile_id, opened->pool, std::move(opened->backfill)));
    if (previous) retire_profile_pool(std::move(*previous));
    return {};
}

void deactivate(AppState& state) {
    auto previous = state.profile_slot().replace(std::nullopt);
    if (previous) retire_profile_pool(std::move(*previous));
}

tl::expected<Profile, AppError> switch_profile(AppState& state, std::int64_t profile_id,
                                               const ProfileFollowers& followers) {
    std::lock_guard switching(state.profile_switch_lock());

    ProfileRepository profiles(state.app_pool());
    auto row = profiles.get(profile_id);
    if (!row) return tl::unexpected(from_core(std::move(row.error())));
    if (!*row) return tl::unexpected(AppError(AppError::ProfileNotFound{profile_id}));

    stop_watchers(followers);
    if (auto activated = activate_profile(state, profile_id); !activated) {
        restore_watchers_after_failed_switch(state, followers);
        return tl::unexpected(activated.error());
    }

    // Another profile may have become active meanwhile; then its own switch loads
    // its settings and watches its folders.
    if (auto leased = state.profile_pool_for(profile_id)) {
        reload_sound_settings(*leased->first, profile_id);
        restore_watchers(followers, *leased->first, "watcher restore after profile switch failed", "err");
    }

    const auto now = clock::now_ms();
    if (auto touched = profiles.touch_last_used(profile_id, now); !touched)
        return tl::unexpected(from_core(std::move(touched.error())));
    if (auto recorded = record_last_profile(state.app_pool(), profile_id, now); !recorded)
        return tl::unexpected(recorded.error());

    Profile answer = std::move(**row);
    answer.last_used_at = now;
    return answer;
}

void deactivate_profile(AppState& state, const ProfileFollowers& followers) {
    std::lock_guard switching(state.profile_switch_lock());
    stop_watchers(followers);
    deactivate(state);
}

}  // namespace larkspin::state
