/*
 * Keeps the offline switch in a process-wide flag and its lasting value in the app_setting table.
 * load_from_settings copies the row into the flag, and is_offline then answers from the flag
 * without touching the database.
 */
#include "app/offline.hpp"

#include <atomic>

#include "app/clock.hpp"
#include "core/log/log.hpp"
#include "core/db/pool.hpp"

namespace larkspin::offline {

namespace {

// Relaxed access is enough because the flag stands alone: no other data is published through it.
std::atomic<bool> g_offline{false};

constexpr std::string_view kLogTarget = "larkspin::offline";

constexpr std::string_view kSelectSetting = "SELECT value FROM app_setting WHERE key = 'network.offline_mode'";

constexpr std::string_view kUpsertSetting =
    "INSERT INTO app_setting (key, value, value_type, updated_at)\n"
    "         VALUES (?, ?, 'bool', ?)\n"
    "         ON CONFLICT(key) DO UPDATE\n"
    "            SET value = excluded.value, updated_at = excluded.updated_at";

// Keeps two outcomes apart: an error when the query fails, and an empty optional when there is no
// row.
tl::expected<std::optional<std::string>, DatabaseError> read_setting(db::SqliteConnection& conn) {
    auto stmt = conn.prepare(kSelectSetting);
    if (!stmt) return tl::unexpected(stmt.error());
    auto row = stmt->step();
    if (!row) return tl::unexpected(row.error());
    if (!*row) return std::optional<std::string>{};
    return stmt->column_text(0);
}

}  // namespace

bool is_offline() noexcept { return g_offline.load(std::memory_order_relaxed); }

void set_offline(bool offline) noexcept { g_offline.store(offline, std::memory_order_relaxed); }

// The match is exact, so "TRUE", "yes" or "1 " count as off, as does a missing value.
bool stored_value_is_on(std::optional<std::string_view> value) noexcept {
    return value && (*value == "1" || *value == "true");
}

void load_from_settings(db::Pool& app_pool) {
    auto value = app_pool.with_connection([](db::SqliteConnection& conn) { return read_setting(conn); });
    if (!value) {
        log::warn(kLogTarget, "could not read the offline-mode setting; starting online",
                  {{"error", value.error().message}});
        set_offline(false);
        return;
    }
    // The view points into `value`, which outlives this call.
    set_offline(stored_value_is_on(*value ? std::optional<std::string_view>(**value) : std::nullopt));
}

// Writes the row only. is_offline keeps its old answer until set_offline or load_from_settings
// runs.
tl::expected<void, AppError> store_setting(db::Pool& app_pool, bool offline) {
    auto stored = app_pool.with_connection([&](db::SqliteConnection& conn) {
        return conn.execute(kUpsertSetting, kSettingKey, offline ? "true" : "false", clock::now_ms());
    });
    if (!stored) return tl::unexpected(AppError(stored.error()));
    return {};
}

}  // namespace larkspin::offline
