#pragma once
// Reading the profile registry, renaming, and the active profile's key-value
// settings.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/profiles/profile_dto.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::profiles {

// Every profile, most recently used first. Blocking.
tl::expected<std::vector<ProfileDto>, AppError> list_profiles(AppState& state);

// The active profile's record; none when no profile is active or its row is gone.
tl::expected<std::optional<ProfileDto>, AppError> get_active_profile(AppState& state);

// Stores the name without surrounding white space; a name another profile has
// fails on the table's UNIQUE constraint. Blocking.
tl::expected<ProfileDto, AppError> rename_profile(AppState& state, std::int64_t profile_id, const std::string& name);

// The stored text of a setting of the active profile (which must be `expected`
// when given); none when the key has no row. Blocking.
tl::expected<std::optional<std::string>, AppError> get_profile_setting(AppState& state, const std::string& key,
                                                                       std::optional<std::int64_t> expected);

// Upserts the setting; the table's CHECK refuses an unknown value type. Blocking.
tl::expected<void, AppError> set_profile_setting(AppState& state, const std::string& key, const std::string& value,
                                                 const std::string& value_type,
                                                 std::optional<std::int64_t> expected);

}  // namespace larkspin::profiles
