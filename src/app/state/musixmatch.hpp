#pragma once
// Whether the online lyrics search may ask Musixmatch: one process-wide switch,
// loaded at start-up from the application setting "lyrics.musixmatch_enabled".
#include <string_view>

#include "app/preferences/setting_table.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::musixmatch {

inline constexpr std::string_view kSettingKey = preferences::setting::musixmatch_enabled.key;

// Off when the process starts. Any thread, no lock.
bool is_enabled() noexcept;
void set_enabled(bool enabled) noexcept;

// Start-up load: on only for the stored texts "1" and "true"; a missing row, any
// other value or a failed read turns it off, silently. Blocking.
void load_from_settings(db::Pool& app_pool);

}  // namespace larkspin::musixmatch
