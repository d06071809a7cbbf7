#pragma once
// The automatic-backup settings: six rows of "app_setting" read as one record
// with defaults and limits, and the five the user sets written in one
// transaction. Blocking (the application database); blocking-pool bodies.
#include <cstdint>
#include <filesystem>
#include <string>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::backup {

class BackupSignal;

inline constexpr std::int64_t kMinIntervalDays = 1;
inline constexpr std::int64_t kMaxIntervalDays = 90;
inline constexpr std::int64_t kMinRetention = 1;
inline constexpr std::int64_t kMaxRetention = 50;

struct BackupConfig {
    bool enabled = false;
    std::int64_t interval_days = 7;
    std::string folder;  // empty: the default folder
    std::int64_t retention = 5;
    bool include_metadata_artwork = true;
    std::int64_t last_run_at = 0;  // Unix ms of the end of the last complete run; 0 never
    std::string default_folder;

    bool operator==(const BackupConfig&) const = default;
};

constexpr auto describe(wire::Tag<BackupConfig>) {
    return wire::record<BackupConfig>("BackupConfig", wire::field("enabled", &BackupConfig::enabled),
                                      wire::field("interval_days", &BackupConfig::interval_days),
                                      wire::field("folder", &BackupConfig::folder),
                                      wire::field("retention", &BackupConfig::retention),
                                      wire::field("include_metadata_artwork", &BackupConfig::include_metadata_artwork),
                                      wire::field("last_run_at", &BackupConfig::last_run_at),
                                      wire::field("default_folder", &BackupConfig::default_folder));
}

struct BackupConfigInput {
    bool enabled = false;
    std::int64_t interval_days = 0;
    std::string folder;
    std::int64_t retention = 0;
    bool include_metadata_artwork = false;
};

constexpr auto describe(wire::Tag<BackupConfigInput>) {
    return wire::record<BackupConfigInput>(
        "BackupConfigInput", wire::field("enabled", &BackupConfigInput::enabled),
        wire::field("interval_days", &BackupConfigInput::interval_days),
        wire::field("folder", &BackupConfigInput::folder), wire::field("retention", &BackupConfigInput::retention),
        wire::field("include_metadata_artwork", &BackupConfigInput::include_metadata_artwork));
}

// "backups" in the data root: where runs write while no folder is stored.
std::filesystem::path default_folder(const AppState& state);

// The folder a run writes into: the stored one used as it stands unless it is
// blank or white space only, else the default.
std::filesystem::path target_folder(const BackupConfig& config);

// The six rows in one query, with the defaults and clamps applied; the database
// error when the query fails.
tl::expected<BackupConfig, AppError> read_config(const AppState& state);

// Clamps and stores the five user settings in one transaction, then raises the
// signal's generation and wakes the schedule. Nothing changes on failure.
tl::expected<void, AppError> set_config(const AppState& state, BackupSignal& signal, const BackupConfigInput& input);

// Records the end of a complete run ("backup.last_run_at" = now).
tl::expected<void, AppError> record_last_run(const AppState& state, std::int64_t now_ms);

}  // namespace larkspin::backup
