#include "app/state/musixmatch.hpp"

#include <atomic>
#include <optional>
#include <string>

#include "app/preferences/app_settings.hpp"
#include "core/db/pool.hpp"

namespace larkspin::musixmatch {

namespace {

std::atomic<bool> g_enabled{false};

}  // namespace

bool is_enabled() noexcept { return g_enabled.load(std::memory_order_relaxed); }

void set_enabled(bool enabled) noexcept { g_enabled.store(enabled, std::memory_order_relaxed); }

void load_from_settings(db::Pool& app_pool) {
    // A missing row and a failed read alike leave the switch off.
    const auto value = preferences::read_app_setting(app_pool, kSettingKey);
    const bool on = value && *value && preferences::stored_switch_is_on(**value);
    set_enabled(on);
}

}  // namespace larkspin::musixmatch
