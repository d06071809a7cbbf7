/*
 * Moves the server's configuration between a DlnaConfig and text rows in the application-wide
 * settings. Loading starts from the record's defaults and overwrites a member where a row gives
 * something to use; saving turns the members back into text. Both go through the same one-row
 * helpers, and a database error is passed up unchanged at once.
 */
#include "app/dlna/config/dlna_settings.hpp"

#include "app/preferences/setting_read.hpp"
#include "core/base/clock.hpp"
#include "core/base/decimal.hpp"
#include "core/db/pool.hpp"
#include "core/db/setting_upsert.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::dlna::config {

std::optional<std::uint16_t> parse_stored_port(std::string_view text) {
    return base::parse_unsigned_decimal<std::uint16_t>(text);
}

tl::expected<std::optional<std::string>, DatabaseError> read_setting(db::Pool& app_pool, std::string_view key) {
    return preferences::stored_text(app_pool, preferences::SettingScope::App, key);
}

tl::expected<void, DatabaseError> write_setting(db::Pool& app_pool, std::string_view key, std::string_view value) {
    return db::upsert_app_setting(app_pool, key, value, db::SettingType::String, clock::now_ms());
}

tl::expected<DlnaConfig, DatabaseError> load(db::Pool& app_pool) {
    DlnaConfig config;
    auto enabled = read_setting(app_pool, kEnabledKey);
    // Two layers: the outer result fails on a database error, while the inner optional is empty
    // when there is no row, which leaves the default in place.
    if (!enabled) return tl::unexpected(enabled.error());
    if (*enabled) config.enabled = preferences::switch_of(preferences::setting::dlna_enabled, *enabled);
    auto name = read_setting(app_pool, kServerNameKey);
    if (!name) return tl::unexpected(name.error());
    // A blank name would show renderers nothing to pick: the default stands in.
    if (*name && !text::trim_white_space(**name).empty()) config.server_name = std::move(**name);
    auto port = read_setting(app_pool, kPortKey);
    if (!port) return tl::unexpected(port.error());
    // An unreadable port does not fail the load: "70000" does not fit 16 bits, parses to none and
    // becomes 0, so the system picks one.
    if (*port) config.port = parse_stored_port(**port).value_or(0);
    return config;
}

tl::expected<void, DatabaseError> save(db::Pool& app_pool, const DlnaConfig& config) {
    if (auto w = write_setting(app_pool, kEnabledKey, config.enabled ? "1" : "0"); !w) return w;
    if (auto w = write_setting(app_pool, kServerNameKey, config.server_name); !w) return w;
    return write_setting(app_pool, kPortKey, std::to_string(config.port));
}

}  // namespace larkspin::dlna::config
