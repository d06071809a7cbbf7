#pragma once
// The server and the active profile: what a start serves of it, and the restart
// that makes a running server follow a profile switch.
#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/dlna/server/dlna_resources.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::dlna {

class DlnaHandle;

// The active profile's database and artwork folder and the shared metadata
// artwork folder; "no profile is currently active" without one. The profile's
// lease is given back at once. Blocking (waits for the profile slot).
tl::expected<DlnaResources, AppError> resources(const AppState& state);

// After a profile switch: a running server is started again on the new
// profile's library (under the stored settings, the defaults when they cannot
// be read); one whose resources cannot be gathered is stopped. A server that is
// not running is left alone. Blocks on the worker.
void follow_profile_switch(DlnaHandle& handle, const AppState& state);

}  // namespace larkspin::dlna
