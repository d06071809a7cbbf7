#pragma once
// Writing one profile setting ("profile_setting" of a profile database) with the
// value type word that readers of the table may rely on. Blocking.
#include <cstdint>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::preferences {

// The kind of a stored value; the numbers index the words the table accepts.
enum class SettingValueType : std::uint8_t { Bool = 0, Int = 1, String = 2, Json = 3 };

// "bool", "int", "string" or "json".
std::string_view value_type_word(SettingValueType type) noexcept;

// Inserts the row, or replaces value, value type and time of an existing one,
// stamped with the current time in Unix ms. One statement on its own, outside any
// transaction. A failure is logged as a warning with the key and answered as the
// database error.
tl::expected<void, AppError> upsert_profile_setting(db::Pool& profile_pool, std::string_view key,
                                                    std::string_view value, SettingValueType type);

}  // namespace larkspin::preferences
