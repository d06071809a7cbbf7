#include "app/state/activation.hpp"

#include <optional>
#include <string>
#include <utility>

#include "core/base/clock.hpp"
#include "app/db/profile_db_open.hpp"
#include "app/preferences/setting_statement.hpp"
#include "app/state/app_state.hpp"
#include "core/db/pool.hpp"
#include "core/logging/log.hpp"

namespace larkspin::state {

namespace {

// The switch's own warnings are the profile commands' records, wherever the
// switch runs.
constexpr std::string_view kActivationLogTarget = "larkspin_lib::commands::profile";

// The profile to open at the next start; an existing row keeps its value type.
// "{key}" is the row's key, written in.
constexpr std::string_view kRecordLastProfile =
    "INSERT INTO app_setting (key, value, value_type, updated_at)\n"
    "         VALUES ('{key}', ?, 'int', ?)\n"
    "         ON CONFLICT(key) DO UPDATE\n"
    "            SET value = excluded.value, updated_at = excluded.updated_at";

AppError from_core(CoreError error) {
    if (const auto* db = std::get_if<CoreError::Database>(&error.value())) return AppError(db->error);
    return AppError(std::move(error));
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

template <class Fn, class... Args>
void call_if_set(const Fn& follower, Args&&... args) {
    if (follower) follower(std::forward<Args>(args)...);
}

// The switching flag is lowered on every way out of the switch, also an early
// return or an exception half-way.
class SwitchingRaised {
public:
    explicit SwitchingRaised(const ProfileFollowers& followers) : followers_(followers) {
        call_if_set(followers_.set_switching, true);
    }
    ~SwitchingRaised() { call_if_set(followers_.set_switching, false); }
    SwitchingRaised(const SwitchingRaised&) = delete;
    SwitchingRaised& operator=(const SwitchingRaised&) = delete;

private:
    const ProfileFollowers& followers_;
};

// Puts `next` into the slot and points the network registry at it, both with
// the followers' swap steps under the slot's write lock, announces the network
// change once the lock is released, then retires what was there before.
void replace_active(AppState& state, std::optional<ActiveProfile> next, const ProfileFollowers& followers) {
    const std::optional<std::int64_t> now_active = next ? std::optional(next->id) : std::nullopt;
    std::function<void()> after_release;
    auto previous = state.profile_slot().replace(std::move(next), [&] {
        call_if_set(followers.with_swap);
        if (followers.point_network_sources) after_release = followers.point_network_sources(now_active);
    });
    if (after_release) after_release();
    if (!previous) return;
    call_if_set(followers.before_retire);
    retire_profile_pool(std::move(*previous));
}

// What the new profile's own services pick up once it is active; skipped when
// another profile became active meanwhile, whose own switch then does it.
void follow_new_profile(AppState& state, std::int64_t profile_id, const ProfileFollowers& followers) {
    auto leased = state.profile_pool_for(profile_id);
    if (!leased) return;
    call_if_set(followers.load_sound_settings, *leased->first);
    restore_watchers(followers, *leased->first, "watcher restore after profile switch failed", "err");
    call_if_set(followers.start_background_passes);
}

}  // namespace

void retire_profile_pool(ActiveProfile previous) { previous.close(); }

tl::expected<void, AppError> record_last_profile(db::Pool& app_pool, std::int64_t profile_id, std::int64_t now) {
    auto written = app_pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
        static const std::string sql =
            preferences::with_key_written_in(kRecordLastProfile, preferences::setting::last_profile_id);
        auto stmt = conn.bound(sql, std::to_string(profile_id), now);
        if (!stmt) return tl::unexpected(stmt.error());
        return (*stmt)->run();
    });
    if (!written) return tl::unexpected(AppError(written.error()));
    return {};
}

tl::expected<void, AppError> activate_profile(AppState& state, std::int64_t profile_id,
                                              const ProfileFollowers& followers) {
    const auto& paths = state.paths();
    if (auto made = paths.ensure_profile_dirs(profile_id); !made) return tl::unexpected(made.error());
    auto opened = profile_db::open(paths.profile_db_path(profile_id), paths.app_db_path());
    if (!opened) return tl::unexpected(opened.error());
    replace_active(state,
                   ActiveProfile::make(profile_id, opened->pool, std::move(opened->backfill),
                                       std::move(opened->bit_depth_mend)),
                   followers);
    call_if_set(followers.after_activation);
    return {};
}

void deactivate(AppState& state, const ProfileFollowers& followers) {
    replace_active(state, std::nullopt, followers);
}

tl::expected<Profile, AppError> switch_profile(AppState& state, std::int64_t profile_id,
                                               const ProfileFollowers& followers) {
    std::lock_guard switching(state.profile_switch_lock());

    ProfileRepository profiles(state.app_pool());
    auto row = profiles.get(profile_id);
    if (!row) return tl::unexpected(from_core(std::move(row.error())));
    if (!*row) return tl::unexpected(AppError(AppError::ProfileNotFound{profile_id}));

    call_if_set(followers.stop_playback);
    stop_watchers(followers);
    {
        const SwitchingRaised raised(followers);
        if (auto activated = activate_profile(state, profile_id, followers); !activated) {
            restore_watchers_after_failed_switch(state, followers);
            return tl::unexpected(activated.error());
        }
        call_if_set(followers.follow_services);
        follow_new_profile(state, profile_id, followers);

        const auto now = clock::now_ms();
        if (auto touched = profiles.touch_last_used(profile_id, now); !touched)
            return tl::unexpected(from_core(std::move(touched.error())));
        if (auto recorded = record_last_profile(state.app_pool(), profile_id, now); !recorded)
            return tl::unexpected(recorded.error());

        Profile answer = std::move(**row);
        answer.last_used_at = now;
        return answer;
    }
}

void deactivate_profile(AppState& state, const ProfileFollowers& followers) {
    std::lock_guard switching(state.profile_switch_lock());
    stop_watchers(followers);
    deactivate(state, followers);
}

}  // namespace larkspin::state
