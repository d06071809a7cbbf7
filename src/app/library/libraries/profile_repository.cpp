/*
 * Leases the active profile's pool and wraps it, so that callers can build a repository while
 * holding the lease.
 */
#include "app/library/libraries/profile_repository.hpp"

#include "app/state/app_state.hpp"

namespace larkspin::library {

tl::expected<ProfileRepository, AppError> profile_repository(const AppState& state) {
    auto leased = state.profile_repo(std::nullopt);
    if (!leased) return tl::unexpected(std::move(leased.error()));
    return ProfileRepository{std::move(*leased)};
}

}  // namespace larkspin::library
