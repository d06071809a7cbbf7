#pragma once
// Changing the active profile: activation (open the profile's database, then swap
// it into the slot), the switch and deactivation the interface asks for, and the
// retirement of the pool a change took out of the slot.
//
// Lock order: AppState::profile_switch_lock, then the slot's write lock, which is
// held only for the swap itself, never across a database open or a lease wait.
#include <cstdint>
#include <functional>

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

// Services outside the state that follow the active profile: the folder
// watchers. Either may be left empty.
struct ProfileFollowers {
    std::function<void()> stop_watchers;
    // Watches the watched folders of the profile behind the pool.
    std::function<tl::expected<void, AppError>(db::Pool& profile_pool)> restore_watchers;
};

// Creates the profile's folders and opens its database outside the slot's lock,
// then installs it and retires the previous pool (waiting up to 5 s for its
// leases). On failure the slot is unchanged. Blocking.
tl::expected<void, AppError> activate_profile(AppState& state, std::int64_t profile_id);

// Empties the slot and retires what was there. Never fails. Blocking.
void deactivate(AppState& state);

// Closes a pool taken out of the slot once its leases are back, or after 5 s with
// a warning. Never fails. Blocking.
void retire_profile_pool(ActiveProfile previous);

// The interface's profile switch: under profile_switch_lock, reads the profile's
// row (ProfileNotFound when there is none), stops the folder watchers, activates
// the profile, reloads the sound settings of its database, watches its watched
// folders, then records it as the last used profile. When the activation fails,
// the watchers of the profile that stays active are restored. Answers the row
// with last_used_at set to the time recorded. A failure of the two final writes
// comes after the switch took effect. Blocking.
tl::expected<Profile, AppError> switch_profile(AppState& state, std::int64_t profile_id,
                                               const ProfileFollowers& followers = {});

// The interface's deactivation: under profile_switch_lock, stops the folder
// watchers and empties the slot. "app.last_profile_id" stays as it is. Blocking.
void deactivate_profile(AppState& state, const ProfileFollowers& followers = {});

}  // namespace larkspin::state
