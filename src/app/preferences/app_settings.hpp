#pragma once
// The three statements on the application settings table ("app_setting" of
// "app.db") that the window and interface preferences run. Each is one statement
// outside any transaction; a failure is the database error. Blocking.
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/db/setting_upsert.hpp"

namespace larkspin::preferences {

// The value type a new row is written with; an existing row keeps its own.
using SettingType = db::SettingType;

// The stored text of `key`, or none when there is no row.
tl::expected<std::optional<std::string>, AppError> read_app_setting(db::Pool& app_pool, std::string_view key);

// Inserts the row, or changes only value and updated_at (the program's clock, now)
// of an existing one.
tl::expected<void, AppError> upsert_app_setting(db::Pool& app_pool, std::string_view key, std::string_view value,
                                                SettingType type);

// Deleting a key without a row succeeds.
tl::expected<void, AppError> delete_app_setting(db::Pool& app_pool, std::string_view key);

// How the preferences read a stored switch: on exactly for "1" or "true"
// (bytes compared, no trimming, no case folding).
constexpr bool stored_switch_is_on(std::string_view text) noexcept { return text == "1" || text == "true"; }

}  // namespace larkspin::preferences
