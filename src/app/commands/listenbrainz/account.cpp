// Connecting the active profile to ListenBrainz with a user token: the token is
// checked once with the service, then kept sealed with the user name it names.
#include <memory>
#include <string>

#include "app/commands/listenbrainz/listenbrainz_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/preferences/offline.hpp"
#include "app/scrobbler/account_status.hpp"
#include "app/scrobbler/credentials.hpp"
#include "app/scrobbler/service_configs.hpp"
#include "app/state/app_state.hpp"
#include "core/db/transaction.hpp"
#include "core/text/unicode_space.hpp"
#include "platform/credential_store/value_seal.hpp"

namespace larkspin::commands {
namespace {

using credential_store::ValueSeal;
using integration::ListenBrainzStatus;

constexpr std::string_view kOfflineListenbrainzText = "offline mode is enabled — disable it to connect ListenBrainz";
constexpr std::string_view kTokenEmptyText = "the ListenBrainz token is empty";
// Used for two outcomes of the token check: the client reporting a rejection, and a successful
// answer that names no user.
constexpr std::string_view kTokenRejectedText = "ListenBrainz did not accept this token";
// Both statements filter on the provider, so rows of other providers in the same tables stay.
constexpr std::string_view kForgetListenbrainz = "DELETE FROM auth_credential WHERE provider = 'listenbrainz'";
constexpr std::string_view kForgetListenbrainzListens = "DELETE FROM scrobble_queue WHERE provider = 'listenbrainz'";

// The local checks (offline mode, blank token, active profile) come before the request, so a call
// that fails one of them never contacts the service. Nothing is stored until the service has named
// a user.
tl::expected<ListenBrainzStatus, AppError> listenbrainz_connect(std::shared_ptr<AppState> state,
                                                                std::shared_ptr<ValueSeal> seal, std::string token) {
    if (offline::is_offline())
        return tl::unexpected(AppError::coded(ErrorCode::OfflineListenbrainz, std::string(kOfflineListenbrainzText)));
    // The trimmed text is what gets both validated and stored: " abc " is checked and kept as
    // "abc", and a token of spaces only ends at the empty check below.
    const std::string trimmed(text::trim_white_space(token));
    if (trimmed.empty()) return tl::unexpected(AppError::coded(ErrorCode::ListenbrainzTokenEmpty, std::string(kTokenEmptyText)));
    auto pool = state->profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));

    const metadata::ListenbrainzClient client(integration::listenbrainz_config_for(*state));
    auto user = client.validate_token(trimmed);
    if (!user) {
        // Only a refused token gets the rejection code. Other failures of the request keep the
        // client's own message, so the caller can tell a bad token from a check that did not
        // complete.
        if (user.error().kind == metadata::ListenbrainzError::Kind::TokenRejected)
            return tl::unexpected(AppError::coded(ErrorCode::ListenbrainzTokenRejected, std::string(kTokenRejectedText)));
        return tl::unexpected(AppError::other(user.error().display()));
    }
    // The result has two layers: the outer one says whether the request worked, the inner one
    // whether it named a user. No user counts as a rejected token.
    if (!*user) return tl::unexpected(AppError::coded(ErrorCode::ListenbrainzTokenRejected, std::string(kTokenRejectedText)));
    // A failure to store fails the whole command, so connected is reported only once the
    // credentials are kept. The user name is moved out after this call, because the store still
    // reads it.
    if (auto stored = integration::store_listenbrainz_token(**pool, *seal, **user, trimmed); !stored)
        return tl::unexpected(std::move(stored.error()));
    return ListenBrainzStatus{true, std::move(**user)};
}

// Answers from the stored credentials alone, without asking the service, so a token revoked there
// still shows as connected.
tl::expected<ListenBrainzStatus, AppError> listenbrainz_get_status(std::shared_ptr<AppState> state,
                                                                   std::shared_ptr<ValueSeal> seal) {
    auto pool = state->profile_pool();
    // Having no profile available reads as not connected here, while connecting and disconnecting
    // return it as an error.
    if (!pool) return ListenBrainzStatus{};
    auto credentials = integration::read_listenbrainz_credentials(**pool, *seal);
    // Credentials that cannot be read are an error. Only their absence, the empty inner optional
    // below, means not connected.
    if (!credentials) return tl::unexpected(std::move(credentials.error()));
    if (!*credentials) return ListenBrainzStatus{};
    return ListenBrainzStatus{true, std::move((*credentials)->username)};
}

// Whatever token the row holds; both deletions or neither.
tl::expected<void, AppError> listenbrainz_disconnect(std::shared_ptr<AppState> state) {
    auto pool = state->profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    // Each early return after this point leaves without the commit, so a failure in the second
    // deletion also undoes the first.
    auto txn = db::Transaction::begin(**pool);
    if (!txn) return tl::unexpected(AppError(txn.error()));
    // A DELETE that matches no row is not an SQL error, so disconnecting with no account stored
    // succeeds as well.
    if (auto gone = (*txn)->execute(kForgetListenbrainz); !gone) return tl::unexpected(AppError(gone.error()));
    if (auto gone = (*txn)->execute(kForgetListenbrainzListens); !gone) return tl::unexpected(AppError(gone.error()));
    if (auto done = txn->commit(); !done) return tl::unexpected(AppError(done.error()));
    return {};
}

}  // namespace

void register_listenbrainz_account_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_blocking_command("listenbrainz_connect", listenbrainz_connect, inject<AppState>("state"),
                                     inject<ValueSeal>("seal"), arg<std::string>("token")));
    table.add(async_blocking_command("listenbrainz_get_status", listenbrainz_get_status, inject<AppState>("state"),
                                     inject<ValueSeal>("seal")));
    // Disconnecting takes no ValueSeal because it deletes the row without reading the token in it.
    table.add(async_blocking_command("listenbrainz_disconnect", listenbrainz_disconnect, inject<AppState>("state")));
}

}  // namespace larkspin::commands
