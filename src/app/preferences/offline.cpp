#include "app/preferences/offline.hpp"

#include <atomic>

#include "app/preferences/app_settings.hpp"
#include "core/logging/log.hpp"
#include "core/db/pool.hpp"

namespace larkspin::offline {

namespace {

std::atomic<bool> g_offline{false};

constexpr std::string_view kOfflineLogTarget = "larkspin::offline";

}  // namespace

bool is_offline() noexcept { return g_offline.load(std::memory_order_relaxed); }

void set_offline(bool offline) noexcept { g_offline.store(offline, std::memory_order_relaxed); }

void load_from_settings(db::Pool& app_pool) {
    auto value = preferences::read_app_setting(app_pool, kSettingKey);
    if (!value) {
        log::debug(kOfflineLogTarget, "could not read the offline-mode setting; starting online",
                  {{"error", value.error().to_string()}});
        set_offline(false);
        return;
    }
    set_offline(*value && preferences::stored_switch_is_on(**value));
}

tl::expected<void, AppError> store_setting(db::Pool& app_pool, bool offline) {
    return preferences::upsert_app_setting(app_pool, kSettingKey, offline ? "true" : "false",
                                           preferences::SettingType::Bool);
}

}  // namespace larkspin::offline
