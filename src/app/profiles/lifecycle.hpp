#pragma once
// Creating and deleting profiles. Neither changes the active profile: a new
// profile becomes active only through a switch, and the active profile cannot be
// deleted.
#include <cstdint>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/profiles/profile_dto.hpp"
#include "core/repository/inputs.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::profiles {

// Registers the profile, then gives it its data_dir, folders, a migrated (and
// closed again) "data.db" and a canonical id. A failure after the registration
// deletes the row again and removes the profile folder. Takes no lock. Blocking.
tl::expected<ProfileDto, AppError> create_profile(AppState& state, const CreateProfileInput& input);

// Under the profile switch lock and then the cache location lock: refuses the
// active profile, deletes the row (never the last one), forgets it as the last
// used profile, and removes its cache folders under the program's cache roots and
// its profile folder. Folder removals that fail are logged only. Blocking.
tl::expected<void, AppError> delete_profile(AppState& state, std::int64_t profile_id);

}  // namespace larkspin::profiles
