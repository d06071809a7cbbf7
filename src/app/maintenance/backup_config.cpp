#include "app/maintenance/backup_config.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "app/maintenance/backup_signal.hpp"
#include "app/state/app_state.hpp"
#include "core/base/clock.hpp"
#include "core/base/decimal.hpp"
#include "core/base/strings.hpp"
#include "core/base/utf8_lossy.hpp"
#include "core/db/pool.hpp"
#include "core/db/setting_upsert.hpp"
#include "core/db/transaction.hpp"

namespace larkspin::backup {

namespace {

constexpr std::string_view kEnabledKey = "backup.enabled";
constexpr std::string_view kIntervalKey = "backup.interval_days";
constexpr std::string_view kFolderKey = "backup.folder";
constexpr std::string_view kRetentionKey = "backup.retention";
constexpr std::string_view kIncludeKey = "backup.include_metadata_artwork";
constexpr std::string_view kLastRunKey = "backup.last_run_at";

constexpr std::string_view kReadSettings =
    "SELECT key, value FROM app_setting WHERE key IN ('backup.enabled', 'backup.interval_days', 'backup.folder', "
    "'backup.retention', 'backup.include_metadata_artwork', 'backup.last_run_at')";
// Unlike the common upsert, a rewritten row takes the value type given here too.
constexpr std::string_view kReplaceSetting =
    "INSERT INTO app_setting (key, value, value_type, updated_at) VALUES (?, ?, ?, ?) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value, value_type = excluded.value_type, "
    "updated_at = excluded.updated_at";
constexpr std::string_view kDefaultFolderName = "backups";

bool read_bool(std::string_view text) { return text == "1" || text == "true"; }

std::int64_t read_int(std::string_view text, std::int64_t fallback) {
    return base::parse_signed_decimal<std::int64_t>(text).value_or(fallback);
}

std::string_view bool_text(bool on) { return on ? "true" : "false"; }

void apply_row(BackupConfig& config, std::string_view key, std::string_view value) {
    if (key == kEnabledKey) config.enabled = read_bool(value);
    else if (key == kIntervalKey) config.interval_days = read_int(value, config.interval_days);
    else if (key == kFolderKey) config.folder = std::string(value);
    else if (key == kRetentionKey) config.retention = read_int(value, config.retention);
    else if (key == kIncludeKey) config.include_metadata_artwork = read_bool(value);
    else if (key == kLastRunKey) config.last_run_at = read_int(value, config.last_run_at);
}

}  // namespace

std::filesystem::path default_folder(const AppState& state) { return state.paths().data_root() / kDefaultFolderName; }

std::filesystem::path target_folder(const BackupConfig& config) {
    // A folder of white space alone is no folder the user chose: archives go to
    // the default folder, where the disk-usage report looks for them, rather
    // than to a folder named by blanks in whatever the working directory is.
    return base::trim(config.folder).empty() ? std::filesystem::path(config.default_folder)
                                             : std::filesystem::path(config.folder);
}

tl::expected<BackupConfig, AppError> read_config(const AppState& state) {
    BackupConfig config;
    config.default_folder = base::utf8_lossy(default_folder(state).string());
    auto read = state.app_pool().with_connection([&](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
        auto stmt = conn.prepare(kReadSettings);
        if (!stmt) return tl::unexpected(stmt.error());
        for (;;) {
            auto row = stmt->step();
            if (!row) return tl::unexpected(row.error());
            if (!*row) return {};
            apply_row(config, stmt->column_text(0).value_or(""), stmt->column_text(1).value_or(""));
        }
    });
    if (!read) return tl::unexpected(AppError(read.error()));
    config.interval_days = std::clamp(config.interval_days, kMinIntervalDays, kMaxIntervalDays);
    config.retention = std::clamp(config.retention, kMinRetention, kMaxRetention);
    return config;
}

tl::expected<void, AppError> set_config(const AppState& state, BackupSignal& signal, const BackupConfigInput& input) {
    const std::string interval = std::to_string(std::clamp(input.interval_days, kMinIntervalDays, kMaxIntervalDays));
    const std::string retention = std::to_string(std::clamp(input.retention, kMinRetention, kMaxRetention));
    const std::int64_t now = clock::now_ms();
    const std::array<std::array<std::string_view, 3>, 5> rows{{
        {kEnabledKey, bool_text(input.enabled), "bool"},
        {kIntervalKey, interval, "int"},
        {kFolderKey, input.folder, "string"},
        {kRetentionKey, retention, "int"},
        {kIncludeKey, bool_text(input.include_metadata_artwork), "bool"},
    }};
    auto tx = db::Transaction::begin(state.app_pool());
    if (!tx) return tl::unexpected(AppError(tx.error()));
    for (const auto& [key, value, type] : rows) {
        if (auto written = (*tx)->execute(kReplaceSetting, key, value, type, now); !written)
            return tl::unexpected(AppError(written.error()));
    }
    if (auto committed = tx->commit(); !committed) return tl::unexpected(AppError(committed.error()));
    signal.settings_changed();
    return {};
}

tl::expected<void, AppError> record_last_run(const AppState& state, std::int64_t now_ms) {
    if (auto written = db::upsert_app_setting(state.app_pool(), kLastRunKey, std::to_string(now_ms), db::SettingType::Int,
                                              now_ms);
        !written)
        return tl::unexpected(AppError(written.error()));
    return {};
}

}  // namespace larkspin::backup
