#pragma once
// The MPD server's settings: "mpd.enabled", "mpd.port", "mpd.max_connections"
// and "mpd.connection_timeout" in the application settings table, the password
// in the credential store. Read as one MpdConfig at
// start-up and by the settings page; written by the settings page. Blocking.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/mpd/mpd_config.hpp"
#include "app/preferences/setting_table.hpp"

namespace larkspin::db {
class Pool;
class SqliteConnection;
}  // namespace larkspin::db
namespace larkspin::credential_store {
class CredentialStore;
}

namespace larkspin::mpd::config {

inline constexpr std::string_view kEnabledKey = preferences::setting::mpd_enabled.key;
inline constexpr std::string_view kPortKey = preferences::setting::mpd_port.key;
inline constexpr std::string_view kMaxConnectionsKey = preferences::setting::mpd_max_connections.key;
inline constexpr std::string_view kNoConnectionsAllowedMessage = "max_connections must be at least 1";
inline constexpr std::string_view kConnectionTimeoutKey = preferences::setting::mpd_connection_timeout.key;
inline constexpr std::string_view kNoConnectionTimeMessage = "connection_timeout must be at least 1";
// The credential store entry, and the settings row older versions kept it in.
inline constexpr std::string_view kPasswordKey = preferences::setting::mpd_password.key;

// The stored port text as a port: decimal, one optional leading "+", 1 to 65535.
// None for 0, a sign alone, "-", any other character (blanks too) or a larger value.
std::optional<std::uint16_t> parse_stored_port(std::string_view text);

// The stored connection cap, or the stored connection timeout in seconds:
// decimal, 1 to 2^32 - 1, one optional leading "+". None for 0 or any text that
// is not such a number.
std::optional<std::uint32_t> parse_stored_count(std::string_view text);

// The value of one settings row; none when there is no row.
tl::expected<std::optional<std::string>, DatabaseError> read_setting(db::SqliteConnection& conn,
                                                                     std::string_view key);
tl::expected<std::optional<std::string>, DatabaseError> read_setting(db::Pool& app_pool, std::string_view key);

// Writes one row as text, stamped now; an existing row keeps its value type.
tl::expected<void, DatabaseError> upsert(db::SqliteConnection& conn, std::string_view key, std::string_view value);

// Why a load failed: the error, and whether it is the credential store's, which
// holds a password it cannot give now (a locked keyring, or one not on the bus
// yet): a later change of the keyring may lift that one.
struct LoadError {
    AppError error;
    bool password_unreadable = false;
};

// The stored configuration with the defaults for what is missing or unusable.
// A password still held in a plain settings row moves to the credential store
// (the row is deleted only once the store holds it). A password that the store
// cannot read fails the load: it is never taken for none.
tl::expected<MpdConfig, LoadError> load(db::Pool& app_pool, credential_store::CredentialStore& credentials);

// Writes enabled, port, the connection cap and the connection timeout in one
// transaction (nothing is changed on a failure; a cap of 0, which would refuse
// every client, and a timeout of 0, which would close each at once, are refused
// before anything is written), then the password to the credential store
// (empty: its entry is removed) and deletes any plain password row left over.
tl::expected<void, AppError> save(db::Pool& app_pool, credential_store::CredentialStore& credentials,
                                  const MpdConfig& config);

}  // namespace larkspin::mpd::config
