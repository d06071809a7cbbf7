// The Last.fm key and secret of the online integrations. No value is refused: a
// blank key or secret deletes its row.
#include <memory>
#include <optional>
#include <string>

#include "app/commands/lastfm/lastfm_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/preferences/app_settings.hpp"
#include "app/preferences/setting_read.hpp"
#include "app/scrobbler/integration_settings.hpp"
#include "app/state/app_state.hpp"
#include "core/base/clock.hpp"
#include "core/db/transaction.hpp"
#include "core/text/unicode_space.hpp"
#include "platform/credential_store/value_seal.hpp"

namespace larkspin::commands {
namespace {

using credential_store::ValueSeal;

constexpr std::string_view kUpsertSetting =
    "INSERT INTO app_setting (key, value, value_type, updated_at)\n"
    "VALUES (?, ?, 'string', ?)\n"
    "ON CONFLICT(key) DO UPDATE\n"
    "SET value = excluded.value, updated_at = excluded.updated_at";
// Biographies fetched with the old key (or of unknown source) are fetched again.
constexpr std::string_view kExpireLastfmBiographies =
    "UPDATE metadata_artist SET expires_at = 0 WHERE bio_source = 'lastfm' OR bio_source IS NULL";

// Compare, write and expire under one transaction, so a concurrent writer of the
// key cannot come between the comparison and the write.
tl::expected<void, DatabaseError> change_lastfm_api_key(db::Pool& app_pool, std::string_view key) {
    const std::int64_t now = clock::now_ms();
    auto txn = db::Transaction::begin(app_pool);
    if (!txn) return tl::unexpected(txn.error());
    auto stored = preferences::stored_text(**txn, preferences::setting::lastfm_api_key);
    if (!stored) return tl::unexpected(stored.error());
    if ((*stored && **stored == key) || (!*stored && key.empty())) return {};  // rolled back: nothing changed
    auto written = key.empty() ? preferences::delete_stored(**txn, preferences::SettingScope::App, integration::kLastfmApiKeyKey)
                               : (*txn)->execute(kUpsertSetting, integration::kLastfmApiKeyKey, key, now);
    if (!written) return written;
    if (auto expired = (*txn)->execute(kExpireLastfmBiographies); !expired) return expired;
    return txn->commit();
}

tl::expected<void, AppError> set_lastfm_api_key(std::shared_ptr<AppState> state, std::string api_key) {
    if (auto done = change_lastfm_api_key(state->app_pool(), text::trim_white_space(api_key)); !done)
        return tl::unexpected(AppError(done.error()));
    return {};
}

tl::expected<std::optional<std::string>, AppError> get_lastfm_api_key(std::shared_ptr<AppState> state) {
    return preferences::read_app_setting(state->app_pool(), integration::kLastfmApiKeyKey);
}

tl::expected<void, AppError> set_lastfm_api_secret(std::shared_ptr<AppState> state, std::shared_ptr<ValueSeal> seal,
                                                   std::string api_secret) {
    const auto trimmed = text::trim_white_space(api_secret);
    if (trimmed.empty()) return preferences::delete_app_setting(state->app_pool(), integration::kLastfmApiSecretKey);
    return integration::write_lastfm_api_secret(state->app_pool(), *seal, trimmed);
}

// Answered as entered: opened, with no blank test (the setter stores none). A
// sealed value whose key is gone answers null, as the readers take it.
tl::expected<std::optional<std::string>, AppError> get_lastfm_api_secret(std::shared_ptr<AppState> state,
                                                                        std::shared_ptr<ValueSeal> seal) {
    auto stored = preferences::read_app_setting(state->app_pool(), integration::kLastfmApiSecretKey);
    if (!stored) return tl::unexpected(std::move(stored.error()));
    if (!*stored) return std::optional<std::string>{};
    auto plain = seal->open(**stored);
    if (!plain) {
        if (plain.error().kind == credential_store::CredentialError::Kind::Unopenable) return std::optional<std::string>{};
        return tl::unexpected(AppError::other(plain.error().message));
    }
    return std::optional<std::string>(std::move(*plain));
}

}  // namespace

void register_lastfm_setting_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_blocking_command("set_lastfm_api_key", set_lastfm_api_key, inject<AppState>("state"),
                                     arg<std::string>("apiKey")));
    table.add(async_blocking_command("get_lastfm_api_key", get_lastfm_api_key, inject<AppState>("state")));
    table.add(async_blocking_command("set_lastfm_api_secret", set_lastfm_api_secret, inject<AppState>("state"),
                                     inject<ValueSeal>("seal"), arg<std::string>("apiSecret")));
    table.add(async_blocking_command("get_lastfm_api_secret", get_lastfm_api_secret, inject<AppState>("state"),
                                     inject<ValueSeal>("seal")));
}

}  // namespace larkspin::commands
