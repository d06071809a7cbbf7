/*
 * Loads the companion-server client in two ways and sorts the failures. A command goes through
 * server_client, which checks the podcast setting and the offline flag for the active profile
 * before it loads. Later work goes through client_for_scope, which compares the loaded client with
 * the scope and, when loading fails, asks scope_current whether the scope still holds before it
 * blames the server. Both tell a refresh refused with 401 from other failures.
 */
#include "app/podcast/server/server_client.hpp"

#include "app/podcast/server/failure_code.hpp"
#include "app/podcast/store.hpp"
#include "app/preferences/offline.hpp"
#include "app/state/app_state.hpp"
#include "core/db/pool.hpp"

namespace larkspin::podcast::server {

namespace {

// server_client turns these kinds into the short podcast errors; any other load error goes to its
// caller unchanged.
bool is_sign_in_failure(const AppError& e) {
    return e.as<AppError::RemoteRefreshRejected>() || e.as<AppError::RemoteRefreshUnanswered>() ||
           e.as<AppError::Other>();
}

bool rejected_with_401(const AppError& e) {
    const auto* rejected = e.as<AppError::RemoteRefreshRejected>();
    return rejected && rejected->status == 401;
}

bool matches(const remote::RemoteClient& client, const ServerScope& scope) {
    // The account id is tested before it is dereferenced, so a client without one matches no
    // scope.
    return client.base_address() == scope.server_url && client.account_id() &&
           *client.account_id() == scope.account_id;
}

}  // namespace

std::string_view debug_name(ServerUnavailable value) noexcept {
    switch (value) {
        case ServerUnavailable::ScopeGone: return "ScopeGone";
        case ServerUnavailable::SignedOut: return "SignedOut";
        case ServerUnavailable::Unreachable: return "Unreachable";
    }
    return "ScopeGone";
}

AppError unavailable_error(ServerUnavailable value) {
    switch (value) {
        case ServerUnavailable::ScopeGone: return server_error(ServerErrorReason::ProfileChanged);
        case ServerUnavailable::SignedOut: return server_error(ServerErrorReason::SignedOut);
        case ServerUnavailable::Unreachable: break;
    }
    return server_error(ServerErrorReason::Unreachable);
}

tl::expected<void, PodcastError> ensure_enabled(db::Pool& pool, bool offline) {
    auto enabled = store::podcasts_enabled(pool);
    if (!enabled) return tl::unexpected(PodcastError(enabled.error()));
    if (!*enabled) return tl::unexpected(PodcastError(PodcastError::Disabled{}));
    if (offline) return tl::unexpected(PodcastError(PodcastError::Offline{}));
    return {};
}

tl::expected<std::optional<ServerClient>, AppError> server_client(const remote::RemoteAccess& access) {
    if (!access.state) return tl::unexpected(AppError(AppError::NoActiveProfile{}));
    std::int64_t profile_id = 0;
    {
        // The enclosing block drops `active` before the load below; just the profile id is carried
        // on.
        auto active = access.state->active_profile();
        if (!active) return tl::unexpected(active.error());
        profile_id = active->second;
        if (auto gate = ensure_enabled(*active->first, offline::is_offline()); !gate)
            return tl::unexpected(gate.error().into_app_error());
    }
    auto loaded = remote::RemoteClient::load(access, profile_id);
    if (loaded) {
        // No binding or sign-in is an ordinary answer and not an error, so callers have to check
        // the inner optional too.
        if (!*loaded) return std::nullopt;
        return ServerClient{std::move(**loaded), profile_id};
    }
    const AppError& e = loaded.error();
    if (!is_sign_in_failure(e)) return tl::unexpected(e);
    // The profile can change while the load runs. This is asked before the failure is sorted, so a
    // switch is reported as profile_changed and not as a sign-out.
    if (!access.state->profile_pool_for(profile_id)) return tl::unexpected(server_error(ServerErrorReason::ProfileChanged));
    return tl::unexpected(
        server_error(rejected_with_401(e) ? ServerErrorReason::SignedOut : ServerErrorReason::Unreachable));
}

bool scope_current(const remote::RemoteAccess& access, const ServerScope& scope) {
    if (!access.state || !access.seal) return false;
    auto pool = access.state->profile_pool_for(scope.profile_id);
    if (!pool) return false;
    auto conn = (*pool->first).acquire();
    if (!conn) return false;
    auto current = remote::podcasts::scope_still_current(**conn, *access.seal, scope);
    return current && *current;
}

tl::expected<remote::RemoteClient, ServerUnavailable> client_for_scope(const remote::RemoteAccess& access,
                                                                       const ServerScope& scope) {
    auto loaded = remote::RemoteClient::load(access, scope.profile_id);
    if (loaded) {
        // The client is loaded by profile id alone and may belong to a newer sign-in of that
        // profile. Work queued under account A is refused here once account B is signed in.
        if (!*loaded || !matches(**loaded, scope)) return tl::unexpected(ServerUnavailable::ScopeGone);
        return std::move(**loaded);
    }
    // With no client to compare, the scope itself is checked, and before the error is read: a 401
    // met after the sign-in was replaced gives ScopeGone, not SignedOut.
    if (!scope_current(access, scope)) return tl::unexpected(ServerUnavailable::ScopeGone);
    return tl::unexpected(rejected_with_401(loaded.error()) ? ServerUnavailable::SignedOut
                                                            : ServerUnavailable::Unreachable);
}

}  // namespace larkspin::podcast::server
