/*
 * Reads the profile table through stored_text with two ways of treating a failed query.
 * read_profile_setting hands the error to its caller, while read_setting_or_default logs it and
 * answers as if there were no row. Both read_bool_setting overloads build on the second, so a
 * failed read ends in their default.
 */
#include "app/preferences/profile_setting_read.hpp"

#include "app/preferences/setting_read.hpp"
#include "core/logging/log.hpp"

namespace larkspin {
namespace {

constexpr std::string_view kProfileSettingReadLogTarget = "larkspin_lib::commands::player::settings";

}  // namespace

namespace preferences {

tl::expected<std::optional<std::string>, AppError> read_profile_setting(db::Pool& profile_pool, std::string_view key) {
    auto value = stored_text(profile_pool, SettingScope::Profile, key);
    if (!value) return tl::unexpected(AppError(value.error()));
    // A missing row is a success here: the inner optional is moved out empty.
    return std::move(*value);
}

}  // namespace preferences

namespace settings {

std::optional<std::string> read_setting_or_default(db::Pool& profile_pool, std::string_view key) {
    auto value = preferences::stored_text(profile_pool, preferences::SettingScope::Profile, key);
    if (!value) {
        log::warn(kProfileSettingReadLogTarget, "reading a profile setting failed, using its default",
                  {{"key", key}, {"err", value.error().message}});
        return std::nullopt;
    }
    return std::move(*value);
}

bool read_bool_setting(db::Pool& profile_pool, const preferences::Setting& row) {
    return preferences::switch_of(row, read_setting_or_default(profile_pool, row.key));
}

// This overload applies switch_or whatever rule the key has in the setting table. For a row with
// OnlyTrueOrOneIsOn and the default "true", the text "yes" is off in the other overload but gives
// `fallback` here.
bool read_bool_setting(db::Pool& profile_pool, std::string_view key, bool fallback) {
    const auto text = read_setting_or_default(profile_pool, key);
    return preferences::switch_or(text ? std::optional<std::string_view>(*text) : std::nullopt, fallback);
}

}  // namespace settings
}  // namespace larkspin
