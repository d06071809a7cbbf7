#pragma once
// The player options stored one key each (keep-awake, match source rate, pause on
// device loss): the value is stored in the profile the caller expects, and
// reaches the running program only while that profile is still the active one;
// otherwise the profile's next settings load applies it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::commands {

enum class ProfileOption : std::uint8_t { MatchSourceRate, KeepAwake, PauseOnDeviceLoss };

// Stores the bool setting of `option` with the value text and the time in the expected
// profile (the active one when none is expected) and answers that profile's id.
// An existing row keeps its own value type. The lease on the profile ends before
// this returns.
tl::expected<std::int64_t, AppError> store_profile_option(const AppState& state, ProfileOption option,
                                                          std::string_view value,
                                                          std::optional<std::int64_t> expected);

// Calls `apply` under the read side of the active-profile lock when `stored_to`
// is the active profile, so that a switch cannot slip in between.
void apply_while_active(const AppState& state, std::int64_t stored_to, const std::function<void()>& apply);

}  // namespace larkspin::commands
