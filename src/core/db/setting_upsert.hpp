#pragma once
// Writing one row of a settings table: "app_setting" of app.db or
// "profile_setting" of a profile database (key, value, value_type, updated_at).
// One statement outside any transaction; a failure is the database error.
// Blocking.
#include <cstdint>
#include <optional>
#include <string_view>

#include <tl/expected.hpp>

#include "core/base/error.hpp"

namespace larkspin::db {

class Pool;
class SqliteConnection;

// The value type a new application setting is written with.
enum class SettingType { String, Int, Bool, Json };

// The value type word the setting tables store: "string", "int", "bool", "json".
std::string_view setting_type_text(SettingType type) noexcept;

// What a write does to a setting row that already exists: `Replace` stores the
// value type given, `Keep` leaves the row's own value type.
enum class ExistingType { Replace, Keep };

// Inserts the application setting, or changes value, updated_at (Unix ms) and
// (with `Replace`) value_type of an existing row; by default an existing row
// keeps its own value type.
tl::expected<void, DatabaseError> upsert_app_setting(Pool& app_pool, std::string_view key, std::string_view value,
                                                     SettingType type, std::int64_t updated_at,
                                                     ExistingType existing = ExistingType::Keep);
// The same on a connection already held, inside the caller's transaction.
tl::expected<void, DatabaseError> upsert_app_setting(SqliteConnection& conn, std::string_view key,
                                                     std::string_view value, SettingType type,
                                                     std::int64_t updated_at,
                                                     ExistingType existing = ExistingType::Keep);

// Inserts the profile setting, or changes value, updated_at and (with
// `Replace`) value_type of an existing row. `value_type` is stored as given (the
// table refuses any but the four types). `updated_at` is Unix ms; none stamps
// the row with the database's own clock in whole seconds (× 1000).
tl::expected<void, DatabaseError> upsert_profile_setting(Pool& profile_pool, std::string_view key,
                                                         std::string_view value, std::string_view value_type,
                                                         std::optional<std::int64_t> updated_at,
                                                         ExistingType existing = ExistingType::Replace);
// The same on a connection already held, inside the caller's transaction.
tl::expected<void, DatabaseError> upsert_profile_setting(SqliteConnection& conn, std::string_view key,
                                                         std::string_view value, std::string_view value_type,
                                                         std::optional<std::int64_t> updated_at,
                                                         ExistingType existing = ExistingType::Replace);

}  // namespace larkspin::db
