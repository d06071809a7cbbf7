/*
 * A process-wide atomic flag holds the offline state for the running program. set_offline changes
 * only that flag and store_setting only the table, so a change that must apply now and also last
 * needs both calls. load_from_settings carries the stored switch into the flag.
 */
#include "app/preferences/offline.hpp"

#include <atomic>

#include "app/preferences/app_settings.hpp"
#include "app/preferences/setting_read.hpp"

namespace larkspin::offline {

namespace {

std::atomic<bool> OFFLINE_MODE{false};

}  // namespace

// Relaxed order is enough because the flag publishes no other data.
bool is_offline() noexcept { return OFFLINE_MODE.load(std::memory_order_relaxed); }

void set_offline(bool offline) noexcept { OFFLINE_MODE.store(offline, std::memory_order_relaxed); }

void load_from_settings(db::Pool& app_pool) {
    // A missing row and a failed read alike start online, without a record.
    const auto value = preferences::stored_text_written_in(app_pool, preferences::setting::offline_mode);
    // A failed read stops at `value &&`; a missing row reaches switch_of, which gives the row's
    // default, "false".
    set_offline(value && preferences::switch_of(preferences::setting::offline_mode, *value));
}

tl::expected<void, AppError> store_setting(db::Pool& app_pool, bool offline) {
    return preferences::upsert_app_setting(app_pool, kSettingKey, offline ? "true" : "false",
                                           preferences::SettingType::Bool);
}

}  // namespace larkspin::offline
