#pragma once
// Readers of one profile setting ("profile_setting" of a profile database). They
// never fail: a failed query is logged and counts as absent. Blocking.
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/preferences/setting_table.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::preferences {

// The stored text, none when there is no row, or the database error.
tl::expected<std::optional<std::string>, AppError> read_profile_setting(db::Pool& profile_pool, std::string_view key);

// A stored switch's text rule: exactly "true" or "1" is on, exactly "false" or
// "0" is off; anything else, and an absent row, gives `fallback`.
constexpr bool switch_or(std::optional<std::string_view> text, bool fallback) noexcept {
    if (!text) return fallback;
    if (*text == "true" || *text == "1") return true;
    if (*text == "false" || *text == "0") return false;
    return fallback;
}

}  // namespace larkspin::preferences

namespace larkspin::settings {

// The stored text, or none when there is no row or the query failed (logged as a
// warning with the key).
std::optional<std::string> read_setting_or_default(db::Pool& profile_pool, std::string_view key);

// A stored switch: exactly "true" or "1" is on, exactly "false" or "0" is off;
// anything else, and an absent row, gives `fallback`.
// The rule is preferences::switch_or.
bool read_bool_setting(db::Pool& profile_pool, std::string_view key, bool fallback);
// The row's switch under the row's own rule and default, a failed read logged
// as read_setting_or_default does.
bool read_bool_setting(db::Pool& profile_pool, const preferences::Setting& row);

}  // namespace larkspin::settings
