/*
 * Saves one profile setting through the database layer's upsert, passing the value type as its
 * text word and the current time in milliseconds.
 */
#include "app/preferences/profile_setting_write.hpp"

#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "core/db/setting_upsert.hpp"
#include "core/logging/log.hpp"

namespace larkspin::settings {

namespace {

constexpr std::string_view kProfileSettingWriteLogTarget = "larkspin::preferences";

}  // namespace

tl::expected<void, AppError> upsert_profile_setting(db::Pool& profile_pool, std::string_view key,
                                                    std::string_view value, SettingValueType type) {
    auto done = db::upsert_profile_setting(profile_pool, key, value, db::setting_type_text(type), clock::now_ms());
    if (!done) {
        // The warning names the key but leaves the value out; the same error still goes to the
        // caller, who can tell that nothing was confirmed as saved.
        log::warn(kProfileSettingWriteLogTarget, "profile setting not saved", {{"key", key}, {"err", done.error().message}});
        return tl::unexpected(AppError(done.error()));
    }
    return {};
}

}  // namespace larkspin::settings
