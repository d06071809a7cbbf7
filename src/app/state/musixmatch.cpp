#include "app/state/musixmatch.hpp"

#include <atomic>
#include <optional>
#include <string>

#include "app/preferences/setting_read.hpp"

namespace larkspin::musixmatch {

namespace {

std::atomic<bool> MUSIXMATCH_ENABLED{false};

}  // namespace

bool is_enabled() noexcept { return MUSIXMATCH_ENABLED.load(std::memory_order_relaxed); }

void set_enabled(bool enabled) noexcept { MUSIXMATCH_ENABLED.store(enabled, std::memory_order_relaxed); }

void load_from_settings(db::Pool& app_pool) {
    // A missing row and a failed read alike leave the switch off.
    const auto value = preferences::stored_text_written_in(app_pool, preferences::setting::musixmatch_enabled);
    set_enabled(value && preferences::switch_of(preferences::setting::musixmatch_enabled, *value));
}

}  // namespace larkspin::musixmatch
