#include "app/maintenance/backup_config.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "app/maintenance/backup_signal.hpp"
#include "app/preferences/setting_read.hpp"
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

namespace setting = preferences::setting;
// The six rows the configuration is read from, in one statement.
constexpr std::array<const preferences::Setting*, 6> kConfigRows{
    &setting::backup_enabled,   &setting::backup_interval_days,            &setting::backup_folder,
    &setting::backup_retention, &setting::backup_include_metadata_artwork, &setting::backup_last_run_at};
constexpr std::string_view kDefaultFolderName = "backups";

std::int64_t read_int(std::string_view text, std::int64_t fallback) {
    return base::parse_signed_decimal<std::int64_t>(text).value_or(fallback);
}

std::string_view bool_text(bool on) { return on ? "true" : "false"; }

void apply_row(BackupConfig& config, const preferences::Setting& row, std::string_view value) {
    if (&row == &setting::backup_enabled) config.enabled = preferences::switch_of(row, value);
    else if (&row == &setting::backup_interval_days) config.interval_days = read_int(value, config.interval_days);
    else if (&row == &setting::backup_folder) config.folder = std::string(value);
    else if (&row == &setting::backup_retention) config.retention = read_int(value, config.retention);
    else if (&row == &setting::backup_include_metadata_artwork)
        config.include_metadata_artwork = preferences::switch_of(row, value);
    else if (&row == &setting::backup_last_run_at) config.last_run_at = read_int(value, config.last_run_at);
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
        auto texts = preferences::stored_texts(conn, kConfigRows);
        if (!texts) return tl::unexpected(texts.error());
        for (std::size_t i = 0; i < kConfigRows.size(); ++i)
            if (const auto& text = (*texts)[i]) apply_row(config, *kConfigRows[i], *text);
        return {};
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
    const std::array<std::pair<const preferences::Setting*, std::string_view>, 5> rows{{
        {&setting::backup_enabled, bool_text(input.enabled)},
        {&setting::backup_interval_days, interval},
        {&setting::backup_folder, input.folder},
        {&setting::backup_retention, retention},
        {&setting::backup_include_metadata_artwork, bool_text(input.include_metadata_artwork)},
    }};
    auto tx = db::Transaction::begin(state.app_pool());
    if (!tx) return tl::unexpected(AppError(tx.error()));
    // Unlike the common upsert, a rewritten row takes its row's value type too.
    for (const auto& [row, value] : rows) {
        if (auto written = db::upsert_app_setting(**tx, row->key, value, row->type, now, db::ExistingType::Replace);
            !written)
            return tl::unexpected(AppError(written.error()));
    }
    if (auto committed = tx->commit(); !committed) return tl::unexpected(AppError(committed.error()));
    signal.settings_changed();
    return {};
}

tl::expected<void, AppError> record_last_run(const AppState& state, std::int64_t now_ms) {
    if (auto written = db::upsert_app_setting(state.app_pool(), setting::backup_last_run_at.key, std::to_string(now_ms),
                                              setting::backup_last_run_at.type, now_ms);
        !written)
        return tl::unexpected(AppError(written.error()));
    return {};
}

}  // namespace larkspin::backup
