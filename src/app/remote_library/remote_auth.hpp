#pragma once
// The profile access of the server catalogue listings, which answer without a
// profile rather than fail.
#include <optional>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::remote_library::remote_auth {

// The active profile's pool and lease; none when no profile is active; any
// other failure as it came.
tl::expected<std::optional<LeasedPool>, AppError> profile_pool(const AppState& state);

}  // namespace larkspin::remote_library::remote_auth
