#include "app/updates/update_settings.hpp"

#include "app/preferences/app_settings.hpp"
#include "app/preferences/setting_read.hpp"
#include "core/logging/log.hpp"

namespace larkspin::updater {

namespace {

constexpr std::string_view kAutoCheckKey = preferences::setting::update_auto_check.key;
constexpr std::string_view kChannelKey = preferences::setting::update_channel.key;
constexpr std::string_view kSettingsLogTarget = "larkspin::updater";

}  // namespace

UpdateChannel parse_channel(std::string_view text) noexcept {
    return text == "beta" ? UpdateChannel::Beta : UpdateChannel::Stable;
}

std::string_view channel_text(UpdateChannel channel) noexcept {
    return channel == UpdateChannel::Beta ? "beta" : "stable";
}

bool read_auto_check(db::Pool& app_pool) {
    const auto value = preferences::read_app_setting(app_pool, kAutoCheckKey);
    if (!value) {
        log::warn(kSettingsLogTarget, "could not read updater.auto_check; using the default",
                  {{"err", value.error().to_string()}});
        return true;
    }
    return preferences::switch_of(preferences::setting::update_auto_check, *value);
}

UpdateChannel read_channel(db::Pool& app_pool) {
    const auto value = preferences::read_app_setting(app_pool, kChannelKey);
    return value && *value ? parse_channel(**value) : UpdateChannel::Stable;
}

tl::expected<void, AppError> store_auto_check(db::Pool& app_pool, bool enabled) {
    return preferences::upsert_app_setting(app_pool, kAutoCheckKey, enabled ? "true" : "false",
                                           preferences::SettingType::Bool);
}

tl::expected<void, AppError> store_channel(db::Pool& app_pool, UpdateChannel channel) {
    return preferences::upsert_app_setting(app_pool, kChannelKey, channel_text(channel),
                                           preferences::SettingType::String);
}

}  // namespace larkspin::updater
