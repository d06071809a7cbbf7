#pragma once
// Writing one profile setting ("profile_setting" of a profile database) with the
// value type word that readers of the table may rely on. Blocking.
#include <cstdint>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/db/setting_upsert.hpp"

namespace larkspin::preferences {

// The kind of a stored value: the database layer's own setting types.
using SettingValueType = db::SettingType;

}  // namespace larkspin::preferences

namespace larkspin::settings {

using preferences::SettingValueType;

// Inserts the row, or replaces value, value type and time of an existing one,
// stamped with the current time in Unix ms. One statement on its own, outside any
// transaction. A failure is logged as a warning with the key and answered as the
// database error.
tl::expected<void, AppError> upsert_profile_setting(db::Pool& profile_pool, std::string_view key,
                                                    std::string_view value, SettingValueType type);

}  // namespace larkspin::settings
