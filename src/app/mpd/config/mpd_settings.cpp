/*
 * Loads and saves the MPD server's configuration across two stores: text rows in the settings
 * table and the password in the credential store. load puts defaults in place of missing or
 * unusable text and stops at the first failed read; it can also write, since a plain password row
 * is moved on the way. save checks its input, commits the rows, then updates the credential store
 * and deletes the plain row last. The two stores share no transaction, so the order of these steps
 * is what protects the password.
 */
#include "app/mpd/config/mpd_settings.hpp"

#include <charconv>

#include "app/preferences/setting_read.hpp"
#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "core/db/transaction.hpp"
#include "core/logging/log.hpp"
#include "platform/credential_store/credential_store.hpp"

namespace larkspin::mpd::config {

namespace {

constexpr std::string_view kUpsertSetting =
    "INSERT INTO app_setting (key, value, value_type, updated_at)\n"
    "VALUES (?, ?, 'string', ?)\n"
    "ON CONFLICT(key) DO UPDATE SET\n"
    "value = excluded.value, updated_at = excluded.updated_at";
constexpr std::string_view kSettingsLogTarget = "larkspin::mpd::config";

AppError credential_failure(const credential_store::CredentialError& e) { return AppError::other(e.message); }

tl::expected<void, DatabaseError> delete_setting(db::Pool& app_pool, std::string_view key) {
    return preferences::delete_stored(app_pool, preferences::SettingScope::App, key);
}

// The password from the store; else a legacy plain row, moved into the store.
// A store that cannot take the row's value leaves the row in place for the next
// load: the password must not be lost.
tl::expected<std::string, LoadError> load_password(db::Pool& app_pool,
                                                   credential_store::CredentialStore& credentials) {
    auto stored = credentials.read(kPasswordKey);
    // The only failure that sets the flag. Going on to the plain row, or to an empty password,
    // would hide that the store may hold one.
    if (!stored) return tl::unexpected(LoadError{credential_failure(stored.error()), true});
    // The store's entry wins: a plain row that is also present is neither read nor deleted here.
    if (*stored) return std::move(**stored);
    auto plain = read_setting(app_pool, kPasswordKey);
    if (!plain) return tl::unexpected(LoadError{AppError(plain.error())});
    if (!*plain) return std::string();
    // Written first, deleted second: if the program ends in between, the password exists twice
    // rather than nowhere, and the next load finds the store's entry.
    if (auto moved = credentials.write(kPasswordKey, **plain); !moved) {
        log::warn(kSettingsLogTarget, "could not move the MPD password into the credential store",
                  {{"err", moved.error().message}});
        return std::move(**plain);
    }
    // A failed delete is only logged, as the store already holds the password; a later save tries
    // the delete again.
    if (auto deleted = delete_setting(app_pool, kPasswordKey); !deleted) {
        log::warn(kSettingsLogTarget, "could not delete the plain MPD password row",
                  {{"err", AppError(deleted.error()).to_string()}});
    }
    return std::move(**plain);
}

}  // namespace

namespace {

// Decimal with one optional leading "+", above 0 and within the type.
template <class Number>
std::optional<Number> parse_stored_positive(std::string_view text) {
    // std::from_chars takes no "+", so one is removed here. The digit test below then refuses
    // "++5" and a lone "+".
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    Number value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Refuses a number too large for the type, anything left after the digits, and 0. As a port,
    // "65536" and "80x" give none, while "0080" gives 80.
    if (ec != std::errc() || end != text.data() + text.size() || value == 0) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::uint16_t> parse_stored_port(std::string_view text) {
    return parse_stored_positive<std::uint16_t>(text);
}

std::optional<std::uint32_t> parse_stored_count(std::string_view text) {
    return parse_stored_positive<std::uint32_t>(text);
}

tl::expected<std::optional<std::string>, DatabaseError> read_setting(db::SqliteConnection& conn,
                                                                     std::string_view key) {
    return preferences::stored_text(conn, preferences::SettingScope::App, key);
}

tl::expected<std::optional<std::string>, DatabaseError> read_setting(db::Pool& app_pool, std::string_view key) {
    return app_pool.with_connection([&](db::SqliteConnection& conn) { return read_setting(conn, key); });
}

tl::expected<void, DatabaseError> upsert(db::SqliteConnection& conn, std::string_view key, std::string_view value) {
    auto stmt = conn.bound(kUpsertSetting, key, value, clock::now_ms());
    if (!stmt) return tl::unexpected(stmt.error());
    return (*stmt)->run();
}

namespace {

// A stored count; `fallback` when there is no row or its text is not a usable count.
tl::expected<std::uint32_t, DatabaseError> read_count(db::Pool& app_pool, std::string_view key,
                                                      std::uint32_t fallback) {
    auto stored = read_setting(app_pool, key);
    if (!stored) return tl::unexpected(stored.error());
    return *stored ? parse_stored_count(**stored).value_or(fallback) : fallback;
}

}  // namespace

tl::expected<MpdConfig, LoadError> load(db::Pool& app_pool, credential_store::CredentialStore& credentials) {
    const auto failed = [](const DatabaseError& e) { return tl::unexpected(LoadError{AppError(e)}); };
    MpdConfig config;
    auto enabled = read_setting(app_pool, kEnabledKey);
    if (!enabled) return failed(enabled.error());
    // The optional is passed whole, so switch_of also settles what a missing row means.
    config.enabled = preferences::switch_of(preferences::setting::mpd_enabled, *enabled);
    auto port = read_setting(app_pool, kPortKey);
    if (!port) return failed(port.error());
    // Without a row the port keeps the value MpdConfig starts with; kDefaultMpdPort is put in only
    // for unusable text.
    if (*port) config.port = parse_stored_port(**port).value_or(kDefaultMpdPort);
    auto max_connections = read_count(app_pool, kMaxConnectionsKey, kDefaultMaxConnections);
    if (!max_connections) return failed(max_connections.error());
    config.max_connections = *max_connections;
    auto connection_timeout = read_count(app_pool, kConnectionTimeoutKey, kDefaultConnectionTimeout);
    if (!connection_timeout) return failed(connection_timeout.error());
    config.connection_timeout = *connection_timeout;
    // Read last, so a failed read of the rows above returns before a plain password row can be
    // moved.
    auto password = load_password(app_pool, credentials);
    if (!password) return tl::unexpected(std::move(password.error()));
    config.password = std::move(*password);
    return config;
}

tl::expected<void, AppError> save(db::Pool& app_pool, credential_store::CredentialStore& credentials,
                                  const MpdConfig& config) {
    // load takes a stored 0 for unusable and gives the default, so a 0 written here would not come
    // back as saved.
    if (config.max_connections == 0) return tl::unexpected(AppError::other(std::string(kNoConnectionsAllowedMessage)));
    if (config.connection_timeout == 0) return tl::unexpected(AppError::other(std::string(kNoConnectionTimeMessage)));
    auto tx = db::Transaction::begin(app_pool);
    if (!tx) return tl::unexpected(AppError(tx.error()));
    auto written = upsert(**tx, kEnabledKey, config.enabled ? "1" : "0");
    // Each write runs only if the one before it succeeded, so the first failure skips the rest,
    // the commit included, and its error is the one returned.
    if (written) written = upsert(**tx, kPortKey, std::to_string(config.port));
    if (written) written = upsert(**tx, kMaxConnectionsKey, std::to_string(config.max_connections));
    if (written) written = upsert(**tx, kConnectionTimeoutKey, std::to_string(config.connection_timeout));
    if (written) written = tx->commit();
    if (!written) return tl::unexpected(AppError(written.error()));

    // The rows are committed by now; an error from here on does not undo them.
    auto stored = config.password.empty() ? credentials.remove(kPasswordKey)
                                          : credentials.write(kPasswordKey, config.password);
    if (!stored) return tl::unexpected(credential_failure(stored.error()));
    // Needed for an empty password too: once the store has no entry, load would take a leftover
    // plain row as the password again.
    if (auto deleted = delete_setting(app_pool, kPasswordKey); !deleted) return tl::unexpected(AppError(deleted.error()));
    return {};
}

}  // namespace larkspin::mpd::config
