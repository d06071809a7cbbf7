/*
 * Reports the account from two stored records, the binding and the token pair, and deletes one or
 * both on request. Each entry point goes through state_of first, so an access that is not set up
 * fails the same way in all of them. The deletions work on a leased pool, and forget_server groups
 * its steps in one transaction.
 */
#include "app/remote/account.hpp"

#include "app/remote/binding.hpp"
#include "app/remote/tokens.hpp"
#include "app/state/app_state.hpp"
#include "core/db/pool.hpp"
#include "core/db/sqlite.hpp"
#include "core/db/transaction.hpp"

namespace larkspin::remote {

namespace {

// On an unbound profile this matches no row, which SQL counts as success, so forget_server needs
// no test beforehand.
constexpr std::string_view kDeleteBinding = "DELETE FROM remote_binding WHERE id = 1";

tl::expected<std::shared_ptr<const AppState>, AppError> state_of(const RemoteAccess& access) {
    // Both pointers are tested here, which lets load_status dereference the seal without a check.
    if (!access.state || !access.seal) return tl::unexpected(AppError::other("companion-server client not set up"));
    return access.state;
}

// The active profile's pool, held against a switch until the caller is done.
tl::expected<std::pair<LeasedPool, std::int64_t>, AppError> active_pool(const RemoteAccess& access) {
    auto state = state_of(access);
    if (!state) return tl::unexpected(state.error());
    return (*state)->active_profile();
}

}  // namespace

tl::expected<RemoteAccountStatus, AppError> account::load_status(const RemoteAccess& access) {
    auto state = state_of(access);
    if (!state) return tl::unexpected(state.error());
    auto pool = (*state)->profile_pool();
    if (!pool) {
        // Just this error becomes an empty status; other pool errors are passed on.
        if (pool.error().as<AppError::NoActiveProfile>()) return RemoteAccountStatus{};
        return tl::unexpected(pool.error());
    }
    auto conn = (*pool)->acquire();
    if (!conn) return tl::unexpected(AppError(conn.error()));
    auto bound = binding::load_binding(**conn);
    if (!bound) return tl::unexpected(bound.error());
    auto pair = tokens::load_tokens(**conn, *access.seal);
    if (!pair) return tl::unexpected(pair.error());
    RemoteAccountStatus status;
    status.signed_in = pair->has_value();
    if (*pair) status.username = (*pair)->username;
    if (*bound) {
        const bool ours = (*bound)->flavour == binding::BindingFlavour::Larkspin;
        status.server_url = (*bound)->server_url;
        status.flavour = ours ? "larkspin" : "subsonic";
        // The token pair's name comes first. After sign_out a "larkspin" binding therefore shows
        // its server address but no user name, while a "subsonic" one still shows the name in the
        // binding.
        if (!status.username && !ours) status.username = (*bound)->username;
        status.bootstrapped = (*bound)->bootstrapped_at.has_value();
    }
    return status;
}

tl::expected<void, AppError> auth::sign_out(const RemoteAccess& access) {
    auto pool = active_pool(access);
    if (!pool) return tl::unexpected(pool.error());
    // `pool` holds the lease and must outlive the connection taken from it.
    auto conn = (*pool->first).acquire();
    if (!conn) return tl::unexpected(AppError(conn.error()));
    return tokens::clear_tokens(**conn);
}

tl::expected<void, AppError> auth::forget_server(const RemoteAccess& access) {
    auto pool = active_pool(access);
    if (!pool) return tl::unexpected(pool.error());
    auto tx = state::profile_setting_write_lock(*pool->first);
    if (!tx) return tl::unexpected(tx.error());
    if (auto cleared = tokens::clear_tokens(**tx); !cleared) return cleared;
    if (auto forgotten = binding::forget_binding(**tx); !forgotten) return forgotten;
    if (auto deleted = (*tx)->execute(kDeleteBinding); !deleted) return tl::unexpected(AppError(deleted.error()));
    // Commit comes last: a failure in any of the three deletions returns before it, so no partial
    // removal is committed.
    if (auto done = tx->commit(); !done) return tl::unexpected(AppError(done.error()));
    return {};
}

}  // namespace larkspin::remote
