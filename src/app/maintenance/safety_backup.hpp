#pragma once
// The safety copy before a reset: one archive per profile in "Larkspin Backups"
// of the user's Documents folder, which the reset leaves alone, so that every
// profile can be imported again. Best effort: each failure is logged and the next
// profile goes on. Blocking; run while the reset holds the profile switch lock.
#include <filesystem>
#include <optional>
#include <string_view>
#include <sys/types.h>

namespace larkspin {
class AppState;
}

namespace larkspin::maintenance {

inline constexpr std::string_view kSafetyBackupFolder = "Larkspin Backups";

// The folder written into when at least one archive was written, else none.
std::optional<std::filesystem::path> pre_reset_safety_backup(const AppState& state);

// The safety backup's folder in the user's Documents folder (whether or not it
// exists); none when no Documents or home folder is known.
std::optional<std::filesystem::path> safety_backup_folder();

// Whether `name` is exactly the name of a database snapshot the safety backup
// makes, "pre-reset-<name>-<id>-<yyyymmdd>-<hhmmss>.dbtmp", or of a file the
// database engine keeps beside one ("-wal", "-shm", "-journal"). A reset that is
// killed leaves them.
bool is_snapshot_file_name(std::string_view name);

// The process that wrote `name` when it is the partial of a safety archive
// ("pre-reset-<name>-<id>-<yyyymmdd>-<hhmmss>.<pid>-<n>.larkspin.partial"); none
// for every other name.
std::optional<pid_t> archive_partial_writer(std::string_view name);

}  // namespace larkspin::maintenance
