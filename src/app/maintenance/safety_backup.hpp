#pragma once
// The safety copy before a reset: one archive per profile in "Larkspin Backups"
// of the user's Documents folder, which the reset leaves alone, so that every
// profile can be imported again. Best effort: each failure is logged and the next
// profile goes on. Blocking; run while the reset holds the profile switch lock.
#include <filesystem>
#include <optional>
#include <string_view>

namespace larkspin {
class AppState;
}

namespace larkspin::maintenance {

inline constexpr std::string_view kSafetyBackupFolder = "Larkspin Backups";

// The folder written into when at least one archive was written, else none.
std::optional<std::filesystem::path> pre_reset_safety_backup(const AppState& state);

}  // namespace larkspin::maintenance
