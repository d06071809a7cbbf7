#pragma once
// Changing the active profile: activation (open the profile's database, then swap
// it into the slot), the switch and deactivation the interface asks for, and the
// retirement of the pool a change took out of the slot.
//
// Lock order: AppState::profile_switch_lock, then the slot's write lock, which is
// held only for the swap itself, never across a database open or a lease wait.
#include <cstdint>
#include <functional>
#include <optional>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/state/profile_slot.hpp"
#include "core/repository/profiles.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::db {
class Pool;
}

namespace larkspin::state {

// Services outside the state that follow the active profile, in the order a
// switch reaches them. Any may be left empty; the state calls nothing else.
struct ProfileFollowers {
    // Ends playback and puts the engine's shared playback record at rest, before
    // anything of the profile changes.
    std::function<void()> stop_playback;
    std::function<void()> stop_watchers;
    // Raised before the new database opens and lowered when the switch ends,
    // whichever way it ends.
    std::function<void(bool switching)> set_switching;
    // Under the slot's write lock, with the swap itself: what no reader may see
    // beside the profile now in the slot (the detached play queues, the engine's
    // deferred seek). Must not wait on anything.
    std::function<void()> with_swap;
    // Under the slot's write lock, after `with_swap`: the network registry is
    // pointed at the profile now in the slot (none after a deactivation), so no
    // reader sees that profile beside the previous one's sources. Answers what
    // is left to do once the lock is released (letting those sources go, which
    // may close their connections, and announcing the change to listeners that
    // run code of their own); it runs right after the release.
    std::function<std::function<void()>(std::optional<std::int64_t> profile_id)> point_network_sources;
    // Before a previous profile is retired: a running enrichment pass is asked to stop.
    std::function<void()> before_retire;
    // The last step of an activation, once the previous profile is retired: the
    // podcast refresh schedule wakes for the profile now active. It runs also when
    // the switch later fails to record the profile as the last one used.
    std::function<void()> after_activation;
    // After a switch's activation: the network sources reloaded and a running
    // media server handed the new library.
    std::function<void()> follow_services;
    // With the new profile's pool: its sound settings into the engine.
    std::function<void(db::Pool& profile_pool)> load_sound_settings;
    // Watches the watched folders of the profile behind the pool.
    std::function<tl::expected<void, AppError>(db::Pool& profile_pool)> restore_watchers;
    // Starts the background analysis and an enrichment pass; neither is awaited.
    std::function<void()> start_background_passes;
};

// Creates the profile's folders and opens its database outside the slot's lock,
// then installs it (with the followers' swap steps) and retires the previous pool
// (waiting up to 5 s for its leases). On failure the slot is unchanged. Blocking.
tl::expected<void, AppError> activate_profile(AppState& state, std::int64_t profile_id,
                                              const ProfileFollowers& followers = {});

// Empties the slot (with the followers' swap steps) and retires what was there.
// Never fails. Blocking.
void deactivate(AppState& state, const ProfileFollowers& followers = {});

// Closes a pool taken out of the slot once its leases are back, or after 5 s with
// a warning. Never fails. Blocking.
void retire_profile_pool(ActiveProfile previous);

// Writes "app.last_profile_id" (the profile the next start opens) with `now` as
// the row's update time. Blocking, on the application pool.
tl::expected<void, AppError> record_last_profile(db::Pool& app_pool, std::int64_t profile_id, std::int64_t now);

// The interface's profile switch: under profile_switch_lock, reads the profile's
// row (ProfileNotFound when there is none), stops playback and the folder
// watchers, activates the profile while the switching flag is raised, lets the
// services follow, then (while the profile is still the active one) loads its
// sound settings, watches its watched folders and starts the background passes,
// and records it as the last used profile. When the activation fails, the
// watchers of the profile that stays active are restored; playback stays
// stopped. Answers the row with last_used_at set to the time recorded. A failure
// of the two final writes comes after the switch took effect. Blocking.
tl::expected<Profile, AppError> switch_profile(AppState& state, std::int64_t profile_id,
                                               const ProfileFollowers& followers = {});

// The interface's deactivation: under profile_switch_lock, stops the folder
// watchers and empties the slot. Playback, the engine's settings and the media
// server stay as they are. "app.last_profile_id" stays as it is. Blocking.
void deactivate_profile(AppState& state, const ProfileFollowers& followers = {});

}  // namespace larkspin::state
