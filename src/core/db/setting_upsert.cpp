#include "core/db/setting_upsert.hpp"

#include "core/db/pool.hpp"

namespace larkspin::db {

namespace {

// One text per type rather than one with the type bound: the type of a new row
// is part of the statement, and an existing row's type is never touched.
constexpr std::string_view kUpsertAppString =
    "INSERT INTO app_setting (key, value, value_type, updated_at)\n"
    "         VALUES (?, ?, 'string', ?)\n"
    "         ON CONFLICT(key) DO UPDATE\n"
    "            SET value = excluded.value, updated_at = excluded.updated_at";
constexpr std::string_view kUpsertAppInt =
    "INSERT INTO app_setting (key, value, value_type, updated_at)\n"
    "         VALUES (?, ?, 'int', ?)\n"
    "         ON CONFLICT(key) DO UPDATE\n"
    "            SET value = excluded.value, updated_at = excluded.updated_at";
constexpr std::string_view kUpsertAppBool =
    "INSERT INTO app_setting (key, value, value_type, updated_at)\n"
    "         VALUES (?, ?, 'bool', ?)\n"
    "         ON CONFLICT(key) DO UPDATE\n"
    "            SET value = excluded.value, updated_at = excluded.updated_at";
constexpr std::string_view kUpsertAppJson =
    "INSERT INTO app_setting (key, value, value_type, updated_at)\n"
    "         VALUES (?, ?, 'json', ?)\n"
    "         ON CONFLICT(key) DO UPDATE\n"
    "            SET value = excluded.value, updated_at = excluded.updated_at";

constexpr std::string_view kUpsertProfile =
    "INSERT INTO profile_setting (key, value, value_type, updated_at)\n"
    "VALUES (?, ?, ?, ?)\n"
    "ON CONFLICT(key) DO UPDATE SET\n"
    "value = excluded.value,\n"
    "value_type = excluded.value_type,\n"
    "updated_at = excluded.updated_at";
constexpr std::string_view kUpsertProfileStampedBySqlite =
    "INSERT INTO profile_setting (key, value, value_type, updated_at)\n"
    "        VALUES (?, ?, ?, strftime('%s','now')*1000)\n"
    "        ON CONFLICT(key) DO UPDATE\n"
    "           SET value = excluded.value,\n"
    "               value_type = excluded.value_type,\n"
    "               updated_at = excluded.updated_at";

constexpr std::string_view app_upsert_text(SettingType type) {
    switch (type) {
        case SettingType::String: return kUpsertAppString;
        case SettingType::Int: return kUpsertAppInt;
        case SettingType::Bool: return kUpsertAppBool;
        case SettingType::Json: return kUpsertAppJson;
    }
    return kUpsertAppString;
}

}  // namespace

tl::expected<void, DatabaseError> upsert_app_setting(Pool& app_pool, std::string_view key, std::string_view value,
                                                     SettingType type, std::int64_t updated_at) {
    return app_pool.with_connection([&](SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
        auto stmt = conn.bound(app_upsert_text(type), key, value, updated_at);
        if (!stmt) return tl::unexpected(stmt.error());
        return (*stmt)->run();
    });
}

tl::expected<void, DatabaseError> upsert_profile_setting(Pool& profile_pool, std::string_view key,
                                                         std::string_view value, std::string_view value_type,
                                                         std::optional<std::int64_t> updated_at) {
    return profile_pool.with_connection([&](SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
        auto stmt = updated_at ? conn.bound(kUpsertProfile, key, value, value_type, *updated_at)
                               : conn.bound(kUpsertProfileStampedBySqlite, key, value, value_type);
        if (!stmt) return tl::unexpected(stmt.error());
        return (*stmt)->run();
    });
}

}  // namespace larkspin::db
