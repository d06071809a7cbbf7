#pragma once
// The media server's three settings in the application settings table, shared by
// every profile: "dlna.enabled", "dlna.server_name" and "dlna.port". Blocking.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/dlna/dlna_config.hpp"
#include "app/preferences/setting_table.hpp"
#include "core/base/error.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::dlna::config {

inline constexpr std::string_view kEnabledKey = preferences::setting::dlna_enabled.key;
inline constexpr std::string_view kServerNameKey = preferences::setting::dlna_server_name.key;
inline constexpr std::string_view kPortKey = preferences::setting::dlna_port.key;

// The stored port text as a port: decimal with one optional leading "+", 0 to
// 65535. None for anything else (a sign alone, "-", blanks, a larger value).
std::optional<std::uint16_t> parse_stored_port(std::string_view text);

// The value of one row; none when there is no row.
tl::expected<std::optional<std::string>, DatabaseError> read_setting(db::Pool& app_pool, std::string_view key);
// Inserts the row as a 'string' setting stamped now, or changes the value and
// the stamp of the row already there.
tl::expected<void, DatabaseError> write_setting(db::Pool& app_pool, std::string_view key, std::string_view value);

// The stored configuration, the defaults standing in for what is absent or
// unusable; the first database error fails the whole load.
tl::expected<DlnaConfig, DatabaseError> load(db::Pool& app_pool);
// Writes enabled, name and port in that order, as given; the first failure ends
// the save and the keys after it keep their old values.
tl::expected<void, DatabaseError> save(db::Pool& app_pool, const DlnaConfig& config);

}  // namespace larkspin::dlna::config
