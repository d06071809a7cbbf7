#pragma once
// Offline mode: one process-wide switch telling every network-facing feature not
// to use the network. Features read it through is_offline() before each network
// step, so a change takes effect at their next step without a restart. Stored in
// the application setting "network.offline_mode" so that it survives a restart.
#include <optional>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/preferences/setting_table.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::offline {

inline constexpr std::string_view kSettingKey = preferences::setting::offline_mode.key;

// The flag; false when the process starts. Any thread, no lock.
bool is_offline() noexcept;
void set_offline(bool offline) noexcept;


// Start-up load: sets the flag from the stored setting; a missing row, any other
// value or a failed read (logged) leaves it off. Blocking.
void load_from_settings(db::Pool& app_pool);

// Stores the setting ("true"/"false", type "bool", updated now). Blocking.
tl::expected<void, AppError> store_setting(db::Pool& app_pool, bool offline);

}  // namespace larkspin::offline
