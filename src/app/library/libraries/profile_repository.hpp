#pragma once
// The library repository of the active profile, with the lease that keeps the
// profile's pool open for as long as the caller holds it.
#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/state/profile_slot.hpp"
#include "core/repository/libraries.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::library {

struct ProfileRepository {
    LeasedPool leased;
    LibraryRepository repo() const { return LibraryRepository(*leased.pool); }
};

// Fails with "no profile is currently active".
tl::expected<ProfileRepository, AppError> profile_repository(const AppState& state);

}  // namespace larkspin::library
