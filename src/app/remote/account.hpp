#pragma once
// The account the active profile is bound to: its status as the interface
// shows it, signing out (the token pair goes, binding and mirror stay) and
// forgetting the server (tokens, mirror and binding go together).
#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote/remote_client.hpp"
#include "app/remote/status_records.hpp"

namespace larkspin::remote::account {

// With no active profile: every text null and both flags false, not an error.
tl::expected<RemoteAccountStatus, AppError> load_status(const RemoteAccess& access);

}  // namespace larkspin::remote::account

namespace larkspin::remote::auth {

// Deletes the stored token pair of the active profile; nothing stored succeeds.
tl::expected<void, AppError> sign_out(const RemoteAccess& access);
// Deletes tokens, the mirrored data (unsent changes included) and the binding
// row in one write transaction; an unbound profile is forgotten without error.
tl::expected<void, AppError> forget_server(const RemoteAccess& access);

}  // namespace larkspin::remote::auth
