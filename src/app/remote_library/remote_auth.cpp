/*
 * Asks the state for its leased pool and recasts the NoActiveProfile error alone as an empty
 * success, so callers test the optional for that case.
 */
#include "app/remote_library/remote_auth.hpp"

namespace larkspin::remote_library::remote_auth {

tl::expected<std::optional<LeasedPool>, AppError> profile_pool(const AppState& state) {
    auto leased = state.profile_pool();
    if (leased) return std::optional<LeasedPool>(std::move(*leased));
    if (leased.error().as<AppError::NoActiveProfile>()) return std::optional<LeasedPool>();
    return tl::unexpected(std::move(leased.error()));
}

}  // namespace larkspin::remote_library::remote_auth
