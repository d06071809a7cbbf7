#include "app/preferences/offline.hpp"

#include <atomic>

#include "app/preferences/app_settings.hpp"
#include "core/db/pool.hpp"
#include "core/db/single_value.hpp"

namespace larkspin::offline {

namespace {

std::atomic<bool> OFFLINE_MODE{false};

constexpr std::string_view kLoadQuery = "SELECT value FROM app_setting WHERE key = 'network.offline_mode'";

}  // namespace

bool is_offline() noexcept { return OFFLINE_MODE.load(std::memory_order_relaxed); }

void set_offline(bool offline) noexcept { OFFLINE_MODE.store(offline, std::memory_order_relaxed); }

void load_from_settings(db::Pool& app_pool) {
    // A missing row and a failed read alike start online, without a record.
    const auto value = db::optional_text(app_pool, kLoadQuery);
    set_offline(value && *value && preferences::stored_switch_is_on(**value));
}

tl::expected<void, AppError> store_setting(db::Pool& app_pool, bool offline) {
    return preferences::upsert_app_setting(app_pool, kSettingKey, offline ? "true" : "false",
                                           preferences::SettingType::Bool);
}

}  // namespace larkspin::offline
