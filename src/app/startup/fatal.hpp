#pragma once
// The end of a start-up that cannot go on because the pre-flight failed: the
// error is logged, the user is told why (unless they just asked to stop), the log
// is flushed and the process ends with a fixed code. Main thread, before any
// window exists.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/base/error.hpp"

namespace larkspin::startup::fatal {

struct DialogText {
    std::string title;
    std::string body;
};

// The error dialog for a pre-flight error: the two schema refusals get their own
// explanation; any other error shows its display text under "Larkspin can't start".
DialogText dialog_for(const AppError& error);

// Whether the error is a full disk (SQLite's "database or disk is full", or no
// space left on the device), wrapped in any of the error kinds that carry one.
bool is_disk_full(const AppError& error);

// The text a failed start-up ends with: the error's display text, and for a
// full disk the remedy, " — free space on <data folder> and start again" (or "on
// the disk" when the folder is not known).
std::string failure_text(const AppError& error, const std::optional<std::filesystem::path>& data_folder);

// A database this build must not open: written by a newer build, by a build
// whose migration differs, or left unmigrated at the user's word. The setup step
// ends on these with its own record and no further message.
bool is_schema_refusal(const AppError& error);

// The standard-error line of any other failed setup step, as a failed
// framework setup hook ends: "Failed to setup app: " and the failure text.
inline constexpr std::string_view kSetupFailedPrefix = "Failed to setup app: ";

// Logs, shows the error dialog, flushes the log and exits with code 1.
[[noreturn]] void report_and_exit(const AppError& error);

// The user declined to migrate without a backup: logs, flushes and exits with 0.
[[noreturn]] void quit_before_migration();

// The exit status of a launch that stopped before a migration because its
// backup failed and nobody could be asked whether to go on.
inline constexpr int kUnansweredBackupStatus = 3;

// The backup question had nobody to answer it and the database was left as it
// was: logs at error level, flushes and exits with kUnansweredBackupStatus.
[[noreturn]] void quit_unasked_before_migration();

// One modal error box on a thread of its own; returns when it is closed. A box
// that cannot be shown is skipped.
void show_error_dialog(const std::string& title, const std::string& body);

// Runs `show` on a thread of its own and returns when that thread ends. A thread
// that cannot be started, or a `show` that throws, ends only the dialog: the
// exit it stands in front of goes on.
void on_dialog_thread(const std::function<void()>& show);

}  // namespace larkspin::startup::fatal
