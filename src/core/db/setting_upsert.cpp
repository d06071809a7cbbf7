/*
 * Writes one key to a settings table with a single INSERT ... ON CONFLICT statement, so no read is
 * needed first to tell an insert from an update. The pool overloads borrow a connection and hand
 * over to the connection overloads, which choose the SQL text from the handling of an existing row
 * and, depending on the table, from the value type or the presence of a time. The chosen text
 * fixes how many values are bound and in what order. ON CONFLICT(key) needs a primary key or
 * unique index on key in both tables; without one SQLite refuses the statement.
 */
#include "core/db/setting_upsert.hpp"

#include "core/db/pool.hpp"

namespace larkspin::db {

namespace {

// An existing row keeps its own value type: only value and updated_at change.
// One statement per value type, the type written in the statement itself.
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

// The same insert for any value type; an existing row takes the type given.
constexpr std::string_view kUpsertAppReplaceType =
    "INSERT INTO app_setting (key, value, value_type, updated_at)\n"
    "         VALUES (?, ?, ?, ?)\n"
    "         ON CONFLICT(key) DO UPDATE\n"
    "            SET value = excluded.value, value_type = excluded.value_type, updated_at = excluded.updated_at";

// The player's setting write, its time bound by the caller.
constexpr std::string_view kUpsertProfileAt =
    "INSERT INTO profile_setting (key, value, value_type, updated_at)\n"
    "VALUES (?, ?, ?, ?)\n"
    "ON CONFLICT(key) DO UPDATE SET\n"
    "value = excluded.value,\n"
    "value_type = excluded.value_type,\n"
    "updated_at = excluded.updated_at";

// A NULL time stamps the row with the database's own clock in whole seconds.
constexpr std::string_view kUpsertProfile =
    "INSERT INTO profile_setting (key, value, value_type, updated_at)\n"
    "VALUES (?, ?, ?, COALESCE(?, strftime('%s','now')*1000))\n"
    "ON CONFLICT(key) DO UPDATE SET\n"
    "value = excluded.value,\n"
    "value_type = excluded.value_type,\n"
    "updated_at = excluded.updated_at";

// The same insert; an existing row keeps its own value type.
constexpr std::string_view kUpsertProfileKeepType =
    "INSERT INTO profile_setting (key, value, value_type, updated_at)\n"
    "VALUES (?, ?, ?, COALESCE(?, strftime('%s','now')*1000))\n"
    "ON CONFLICT(key) DO UPDATE SET\n"
    "value = excluded.value,\n"
    "updated_at = excluded.updated_at";

// These words must match the type literals in the kUpsertApp statements, since a new row takes its
// type from one or the other depending on ExistingType.
constexpr std::string_view type_text(SettingType type) noexcept {
    switch (type) {
        case SettingType::String: return "string";
        case SettingType::Int: return "int";
        case SettingType::Bool: return "bool";
        case SettingType::Json: return "json";
    }
    // Reached only by a value outside the enumerators; it falls back to the same type as the
    // starting sql in upsert_app_setting.
    return "string";
}

}  // namespace

std::string_view setting_type_text(SettingType type) noexcept { return type_text(type); }

tl::expected<void, DatabaseError> upsert_app_setting(Pool& app_pool, std::string_view key, std::string_view value,
                                                     SettingType type, std::int64_t updated_at, ExistingType existing) {
    return app_pool.with_connection([&](SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
        // `existing` is passed on explicitly: left out, the connection overload would use its
        // default, Keep, and a Replace would leave the old type in place.
        return upsert_app_setting(conn, key, value, type, updated_at, existing);
    });
}

tl::expected<void, DatabaseError> upsert_app_setting(SqliteConnection& conn, std::string_view key,
                                                     std::string_view value, SettingType type,
                                                     std::int64_t updated_at, ExistingType existing) {
    // Replace binds the type as a value, so one statement serves every type. Given
    // SettingType::Json, a row stored as 'int' ends as 'json'; with Keep it would stay 'int'
    // beside the new value.
    if (existing == ExistingType::Replace) {
        auto stmt = conn.bound(kUpsertAppReplaceType, key, value, type_text(type), updated_at);
        if (!stmt) return tl::unexpected(stmt.error());
        return (*stmt)->run();
    }
    std::string_view sql = kUpsertAppString;
    switch (type) {
        case SettingType::String: sql = kUpsertAppString; break;
        case SettingType::Int: sql = kUpsertAppInt; break;
        case SettingType::Bool: sql = kUpsertAppBool; break;
        case SettingType::Json: sql = kUpsertAppJson; break;
    }
    // Three values for three placeholders, as the type is a literal in the chosen text. That
    // literal counts only for a new row; on conflict the UPDATE does not touch value_type.
    auto stmt = conn.bound(sql, key, value, updated_at);
    if (!stmt) return tl::unexpected(stmt.error());
    return (*stmt)->run();
}

tl::expected<void, DatabaseError> upsert_profile_setting(Pool& profile_pool, std::string_view key,
                                                         std::string_view value, std::string_view value_type,
                                                         std::optional<std::int64_t> updated_at,
                                                         ExistingType existing) {
    return profile_pool.with_connection([&](SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
        return upsert_profile_setting(conn, key, value, value_type, updated_at, existing);
    });
}

tl::expected<void, DatabaseError> upsert_profile_setting(SqliteConnection& conn, std::string_view key,
                                                         std::string_view value, std::string_view value_type,
                                                         std::optional<std::int64_t> updated_at,
                                                         ExistingType existing) {
    // The time is dereferenced here, so this path needs one present. Replace without a time, and
    // Keep with or without one, go on to the COALESCE statements.
    if (existing == ExistingType::Replace && updated_at) {
        auto stmt = conn.bound(kUpsertProfileAt, key, value, value_type, *updated_at);
        if (!stmt) return tl::unexpected(stmt.error());
        return (*stmt)->run();
    }
    // Both texts accept a missing time. strftime then gives whole seconds as text, and the
    // multiplication makes a number of it: a clock at 1500 seconds is stored as 1500000. On
    // conflict excluded.updated_at holds that computed value, so an updated row is stamped too.
    const std::string_view sql = existing == ExistingType::Keep ? kUpsertProfileKeepType : kUpsertProfile;
    auto stmt = conn.bound(sql, key, value, value_type, updated_at);
    if (!stmt) return tl::unexpected(stmt.error());
    return (*stmt)->run();
}

}  // namespace larkspin::db
