#pragma once
// The companion-server client of the podcast features: the gate (podcasts on,
// not offline), the client of an interface command, and the client of work done
// later under an earlier sign-in (a scope), with why there is none.
#include <cstdint>
#include <optional>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/podcast/podcast_error.hpp"
#include "app/remote/podcast_requests.hpp"
#include "app/remote/remote_client.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::podcast::server {

using remote::podcasts::ServerScope;

// Why a scope gets no client; the names appear in log lines.
enum class ServerUnavailable : std::uint8_t {
    ScopeGone,    // another profile, binding or sign-in now, or the check failed
    SignedOut,    // still current, and the server refused the token refresh with 401
    Unreachable,  // still current, and loading failed otherwise
};
std::string_view debug_name(ServerUnavailable value) noexcept;
// "podcast: profile_changed", "podcast: server_signed_out", "podcast: server_unreachable".
AppError unavailable_error(ServerUnavailable value);

// Disabled ("podcasts.enabled" off, whatever the offline flag), Offline, or the
// setting's read failure.
tl::expected<void, PodcastError> ensure_enabled(db::Pool& pool, bool offline);

struct ServerClient {
    remote::RemoteClient client;
    std::int64_t profile_id = 0;
};

// The active profile's client after the gate; none when it has no binding or
// sign-in. Load failures become "podcast: profile_changed",
// "podcast: server_signed_out" or "podcast: server_unreachable". Blocking.
tl::expected<std::optional<ServerClient>, AppError> server_client(const remote::RemoteAccess& access);

// The client of a scope, only while the scope is the profile's binding and
// sign-in. Blocking.
tl::expected<remote::RemoteClient, ServerUnavailable> client_for_scope(const remote::RemoteAccess& access,
                                                                       const ServerScope& scope);

// The scope's profile is active and its binding and sign-in are the scope's;
// false on any failure.
bool scope_current(const remote::RemoteAccess& access, const ServerScope& scope);

}  // namespace larkspin::podcast::server
