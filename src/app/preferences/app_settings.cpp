#include "app/preferences/app_settings.hpp"

#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "core/db/single_value.hpp"

namespace larkspin::preferences {

namespace {

constexpr std::string_view kSelect = "SELECT value FROM app_setting WHERE key = ?";
constexpr std::string_view kDelete = "DELETE FROM app_setting WHERE key = ?";

// Three texts rather than one with the type bound: the type of a new row is part
// of the statement, and an existing row's type is never touched.
constexpr std::string_view kUpsertString =
    "INSERT INTO app_setting (key, value, value_type, updated_at)\n"
    "         VALUES (?, ?, 'string', ?)\n"
    "         ON CONFLICT(key) DO UPDATE\n"
    "            SET value = excluded.value, updated_at = excluded.updated_at";
constexpr std::string_view kUpsertBool =
    "INSERT INTO app_setting (key, value, value_type, updated_at)\n"
    "         VALUES (?, ?, 'bool', ?)\n"
    "         ON CONFLICT(key) DO UPDATE\n"
    "            SET value = excluded.value, updated_at = excluded.updated_at";
constexpr std::string_view kUpsertJson =
    "INSERT INTO app_setting (key, value, value_type, updated_at)\n"
    "         VALUES (?, ?, 'json', ?)\n"
    "         ON CONFLICT(key) DO UPDATE\n"
    "            SET value = excluded.value, updated_at = excluded.updated_at";

constexpr std::string_view upsert_text(SettingType type) {
    switch (type) {
        case SettingType::String: return kUpsertString;
        case SettingType::Bool: return kUpsertBool;
        case SettingType::Json: return kUpsertJson;
    }
    return kUpsertString;
}

}  // namespace

tl::expected<std::optional<std::string>, AppError> read_app_setting(db::Pool& app_pool, std::string_view key) {
    auto value = db::optional_text(app_pool, kSelect, key);
    if (!value) return tl::unexpected(AppError(value.error()));
    return std::move(*value);
}

tl::expected<void, AppError> upsert_app_setting(db::Pool& app_pool, std::string_view key, std::string_view value,
                                                SettingType type) {
    auto done = app_pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
        auto stmt = conn.bound(upsert_text(type), key, value, clock::now_ms());
        if (!stmt) return tl::unexpected(stmt.error());
        return (*stmt)->run();
    });
    if (!done) return tl::unexpected(AppError(done.error()));
    return {};
}

tl::expected<void, AppError> delete_app_setting(db::Pool& app_pool, std::string_view key) {
    auto done = app_pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
        auto stmt = conn.bound(kDelete, key);
        if (!stmt) return tl::unexpected(stmt.error());
        return (*stmt)->run();
    });
    if (!done) return tl::unexpected(AppError(done.error()));
    return {};
}

}  // namespace larkspin::preferences
