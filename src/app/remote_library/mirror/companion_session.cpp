/*
 * Opens the active profile's session in steps that each end with their own error, and builds the
 * coded refusal used in offline mode.
 */
#include "app/remote_library/mirror/companion_session.hpp"

#include <string>

#include "app/state/app_state.hpp"

namespace larkspin::remote_library::mirror {

AppError offline_refusal() { return AppError::coded(ErrorCode::Offline, std::string(kOfflineEnabled)); }

tl::expected<CompanionSession, AppError> open_session(const remote::RemoteAccess& access) {
    if (!access.state) return tl::unexpected(AppError(AppError::NoActiveProfile{}));
    auto profile_id = access.state->active_profile_id();
    if (!profile_id) return tl::unexpected(profile_id.error());
    auto client = remote::RemoteClient::load(access, *profile_id);
    if (!client) return tl::unexpected(client.error());
    // Loading can succeed and still yield no client; that means not signed in, as distinct from a
    // load that failed.
    if (!*client) return tl::unexpected(AppError::other(std::string(kNotSignedIn)));
    return CompanionSession{*profile_id, std::move(**client)};
}

}  // namespace larkspin::remote_library::mirror
