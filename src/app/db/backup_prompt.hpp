#pragma once
// The question asked when no verified copy of a database can be made before it
// is migrated: "Try again", "Continue without a backup", or leave it untouched.
//
// While the program starts there is no window, so the launch asker runs the
// program's own executable in question mode
//   larkspin --ask-pre-migration-backup app|profile <reason> <database path>
// and reads the answer from its exit code (20 try again, 21 continue, 22 quit).
// The question is a desktop dialog where a display exists, else it is asked in
// the terminal on standard input. LARKSPIN_BACKUP_ANSWER ("try_again",
// "migrate_without_backup", "dont_migrate") answers it without asking, for
// launchers and tests. With nobody to ask, or on any failure to ask, the
// database is left untouched.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/db/pre_migration_backup.hpp"
#include "app/base/error.hpp"

namespace larkspin::backup_prompt {

inline constexpr std::string_view kQuestionFlag = "--ask-pre-migration-backup";
inline constexpr std::string_view kAnswerVariable = "LARKSPIN_BACKUP_ANSWER";
inline constexpr int kExitCodeBase = 20;

using pre_migration_backup::BackupChoice;
using pre_migration_backup::BackupFailure;
using pre_migration_backup::BackupPrompt;

// The dialog body; `ending` is "quit and leave it untouched" in question mode and
// "cancel and leave it untouched" in the running application.
std::string question_text(SchemaScope scope, const BackupFailure& failure, std::string_view ending);

// "Try again" and "Continue without a backup" are themselves; any other label quits.
BackupChoice choice_from_label(std::string_view label);

// Question mode: when `args` (the arguments after the program path) start with
// the question flag, asks and returns the exit code (20 + answer); otherwise none.
std::optional<int> run_question_mode(std::span<const std::string> args);

// The launch asker: runs `executable` in question mode, inheriting the standard
// streams and the environment, and waits for its answer.
BackupChoice ask_at_launch_with(const std::filesystem::path& executable, SchemaScope scope,
                                const BackupFailure& failure);
// The same with this program's own executable; with nobody to ask, the answer
// without asking.
BackupChoice ask_at_launch(SchemaScope scope, const BackupFailure& failure);

// Whether the question at launch would reach someone: a display, a terminal on
// standard input, or the answer variable.
bool can_ask_at_launch();

// Where nobody can be asked: logs the question and the answer taken for the
// user (leave the database untouched) at error level, and returns that answer.
BackupChoice answer_without_asking(SchemaScope scope, const BackupFailure& failure);

// The asker of the running application (installed by the set-up step).
BackupChoice ask_in_window(SchemaScope scope, const BackupFailure& failure);

// Puts the running application's asker into the process-wide slot that the
// migrations after start-up ask through; set once, a later asker is dropped
// (false). While the slot is empty such a migration is not asked about and
// does not run.
bool install_dialog_hook(BackupPrompt prompt);

}  // namespace larkspin::backup_prompt
