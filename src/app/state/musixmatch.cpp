#include "app/state/musixmatch.hpp"

#include <atomic>
#include <optional>
#include <string>

#include "app/offline.hpp"
#include "core/db/pool.hpp"

namespace larkspin::musixmatch {

namespace {

std::atomic<bool> g_enabled{false};

constexpr std::string_view kSelectSetting = "SELECT value FROM app_setting WHERE key = 'lyrics.musixmatch_enabled'";

}  // namespace

bool is_enabled() noexcept { return g_enabled.load(std::memory_order_relaxed); }

void set_enabled(bool enabled) noexcept { g_enabled.store(enabled, std::memory_order_relaxed); }

void load_from_settings(db::Pool& app_pool) {
    auto value = app_pool.with_connection(
        [](db::SqliteConnection& conn) -> tl::expected<std::optional<std::string>, DatabaseError> {
            auto stmt = conn.prepare(kSelectSetting);
            if (!stmt) return tl::unexpected(stmt.error());
            auto row = stmt->step();
            if (!row) return tl::unexpected(row.error());
            if (!*row) return std::optional<std::string>{};
            return stmt->column_text(0);
        });
    const bool on = value && *value && offline::stored_value_is_on(std::string_view(**value));
    set_enabled(on);
}

}  // namespace larkspin::musixmatch
