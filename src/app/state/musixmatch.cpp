#include "app/state/musixmatch.hpp"

#include <atomic>
#include <optional>
#include <string>

#include "app/preferences/app_settings.hpp"
#include "core/db/pool.hpp"
#include "core/db/single_value.hpp"

namespace larkspin::musixmatch {

namespace {

std::atomic<bool> MUSIXMATCH_ENABLED{false};

constexpr std::string_view kLoadQuery = "SELECT value FROM app_setting WHERE key = 'lyrics.musixmatch_enabled'";

}  // namespace

bool is_enabled() noexcept { return MUSIXMATCH_ENABLED.load(std::memory_order_relaxed); }

void set_enabled(bool enabled) noexcept { MUSIXMATCH_ENABLED.store(enabled, std::memory_order_relaxed); }

void load_from_settings(db::Pool& app_pool) {
    // A missing row and a failed read alike leave the switch off.
    const auto value = db::optional_text(app_pool, kLoadQuery);
    const bool on = value && *value && preferences::stored_switch_is_on(**value);
    set_enabled(on);
}

}  // namespace larkspin::musixmatch
