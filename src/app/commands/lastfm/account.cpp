// Signing the active profile in to Last.fm with the mobile-session exchange: the
// password goes out in one signed request and is neither stored nor logged; only
// the session key (sealed) and the account name Last.fm spells are kept.
#include <memory>
#include <string>

#include "app/commands/lastfm/lastfm_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/preferences/offline.hpp"
#include "app/scrobbler/account_status.hpp"
#include "app/scrobbler/credentials.hpp"
#include "app/scrobbler/integration_settings.hpp"
#include "app/scrobbler/service_configs.hpp"
#include "app/state/app_state.hpp"
#include "core/db/pool.hpp"
#include "core/db/sqlite.hpp"
#include "platform/credential_store/value_seal.hpp"

namespace larkspin::commands {
namespace {

using credential_store::ValueSeal;
using integration::LastfmStatus;

constexpr std::string_view kOfflineLastfmText = "offline mode is enabled — disable it to sign in to Last.fm";
constexpr std::string_view kReadLastfmName = "SELECT username FROM auth_credential WHERE provider = 'lastfm'";
constexpr std::string_view kForgetLastfm = "DELETE FROM auth_credential WHERE provider = 'lastfm'";
constexpr std::string_view kForgetLastfmQueue = "DELETE FROM scrobble_queue WHERE provider = 'lastfm'";

AppError login_error(const metadata::LastfmError& error) {
    if (error.kind == metadata::LastfmError::Kind::Api)
        return AppError::other("Last.fm error " + std::to_string(error.code) + ": " + error.message);
    return AppError::other(error.display());
}

tl::expected<LastfmStatus, AppError> lastfm_login(std::shared_ptr<AppState> state, std::shared_ptr<ValueSeal> seal,
                                                  std::string username, std::string password) {
    if (offline::is_offline()) return tl::unexpected(AppError::coded(ErrorCode::OfflineLastfm, std::string(kOfflineLastfmText)));
    auto api_key = integration::read_lastfm_api_key(state->app_pool());
    if (!api_key) return tl::unexpected(std::move(api_key.error()));
    if (!*api_key) return tl::unexpected(AppError::other("Last.fm API key is not configured"));
    auto secret = integration::read_lastfm_api_secret(state->app_pool(), *seal);
    if (!secret) return tl::unexpected(std::move(secret.error()));
    if (!*secret) return tl::unexpected(AppError::other("Last.fm API secret is not configured"));
    auto pool = state->profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));

    const metadata::LastfmClient client(integration::lastfm_config_for(*state));
    auto session = client.get_mobile_session(username, password, **api_key, **secret);
    if (!session) return tl::unexpected(login_error(session.error()));
    if (auto stored = integration::store_lastfm_session(**pool, *seal, session->name, session->key); !stored)
        return tl::unexpected(std::move(stored.error()));
    return LastfmStatus{true, true, session->name};
}

tl::expected<std::optional<std::string>, AppError> stored_lastfm_name(db::Pool& pool) {
    return pool.with_connection([](db::SqliteConnection& conn) -> tl::expected<std::optional<std::string>, AppError> {
        auto stmt = conn.cached(kReadLastfmName);
        if (!stmt) return tl::unexpected(AppError(stmt.error()));
        auto more = (*stmt)->step();
        if (!more) return tl::unexpected(AppError(more.error()));
        if (!*more) return std::optional<std::string>{};
        return (*stmt)->column_text(0);
    });
}

tl::expected<LastfmStatus, AppError> lastfm_get_status(std::shared_ptr<AppState> state, std::shared_ptr<ValueSeal> seal) {
    auto api_key = integration::read_lastfm_api_key(state->app_pool());
    if (!api_key) return tl::unexpected(std::move(api_key.error()));
    auto secret = integration::read_lastfm_api_secret(state->app_pool(), *seal);
    if (!secret) return tl::unexpected(std::move(secret.error()));
    LastfmStatus status;
    status.configured = api_key->has_value() && secret->has_value();
    auto pool = state->profile_pool();
    if (!pool) return status;
    auto name = stored_lastfm_name(**pool);
    if (!name) return tl::unexpected(std::move(name.error()));
    status.connected = name->has_value();
    status.username = std::move(*name);
    return status;
}

// Two statements, no transaction: a failed second one leaves the queue for a
// repeated logout to remove.
tl::expected<void, AppError> lastfm_logout(std::shared_ptr<AppState> state) {
    auto pool = state->profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    auto done = (*pool)->with_connection([](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
        if (auto gone = conn.execute(kForgetLastfm); !gone) return gone;
        return conn.execute(kForgetLastfmQueue);
    });
    if (!done) return tl::unexpected(AppError(done.error()));
    return {};
}

}  // namespace

void register_lastfm_account_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_blocking_command("lastfm_login", lastfm_login, inject<AppState>("state"), inject<ValueSeal>("seal"),
                                     arg<std::string>("username"), arg<std::string>("password")));
    table.add(async_blocking_command("lastfm_get_status", lastfm_get_status, inject<AppState>("state"),
                                     inject<ValueSeal>("seal")));
    table.add(async_blocking_command("lastfm_logout", lastfm_logout, inject<AppState>("state")));
}

}  // namespace larkspin::commands
