/*
 * Asks what to do when a database could not be copied before its migration, and falls back to
 * leaving it untouched. At launch the question crosses a process boundary: the parent spawns the
 * executable with the question flag, the child rebuilds scope and failure from its arguments,
 * shows the box and returns the choice as an exit code, which the parent decodes. In the running
 * application the same box is shown directly. The argument order and the exit code base are a
 * contract between the two halves and must change together.
 */
#include "app/db/backup_prompt.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "core/base/thread_name.hpp"
#include "core/base/utf8_lossy.hpp"
#include "core/logging/log.hpp"
#include "platform/dialogs/message_box.hpp"

extern char** environ;

namespace larkspin::backup_prompt {

namespace {

constexpr std::string_view kBackupPromptLogTarget = "larkspin::backup_prompt";
constexpr std::string_view kTitle = "Larkspin could not back up your library";
// Besides being shown, this label and the next are what choice_from_label compares the answer
// with, so box and comparison must share the constants.
constexpr std::string_view kTryAgain = "Try again";
constexpr std::string_view kContinue = "Continue without a backup";

BackupChoice ask_with_box(SchemaScope scope, const BackupFailure& failure, std::string_view ending,
                          std::string_view quit_label) {
    message_box::MessageBox box;
    box.level = message_box::Level::Warning;
    box.title = std::string(kTitle);
    box.body = question_text(scope, failure, ending);
    box.buttons = {{std::string(kTryAgain), "try_again"},
                   {std::string(kContinue), "migrate_without_backup"},
                   {std::string(quit_label), "dont_migrate"}};
    box.answer_variable = std::string(kAnswerVariable);
    const auto label = message_box::show(box);
    // No label means the box gave no answer, which counts as a refusal to migrate.
    return label ? choice_from_label(*label) : BackupChoice::DontMigrate;
}

// Waits for the question process; its exit code is the answer (20 + choice).
BackupChoice answer_of_question_process(pid_t pid) {
    int status = 0;
    pid_t waited = -1;
    // A signal can interrupt the wait with EINTR; without the retry the answer would be lost and
    // the child left unreaped.
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    // A failed wait or a child ended by a signal becomes -1, which lies outside the accepted range
    // and so takes the warning path below.
    const int code = waited == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Only 20 to 22 are answers: 21 gives choice number 1, while an ordinary exit code such as 0
    // or 1 is not mistaken for one.
    if (code >= kExitCodeBase && code <= kExitCodeBase + 2)
        return pre_migration_backup::choice_from_number(code - kExitCodeBase);
    log::warn(kBackupPromptLogTarget, "pre-migration backup: the question could not be asked", {{"status", status}});
    return BackupChoice::DontMigrate;
}

}  // namespace

std::string question_text(SchemaScope scope, const BackupFailure& failure, std::string_view ending) {
    std::string text(schema_scope_subject(scope));
    text +=
        " has to be updated before this version of Larkspin can open it. Larkspin copies it first, so there is "
        "something to go back to if the update goes wrong, and that copy could not be made:\n\n";
    text += failure.reason;
    text += "\n\nYou can try again once there is more free space beside it, continue without a backup, or ";
    text += ending;
    text += ".\n\n";
    text += failure.db.string();
    return text;
}

// The quit button is labelled "Quit" or "Cancel" depending on the caller, so it is not matched by
// name but falls through to the last line.
BackupChoice choice_from_label(std::string_view label) {
    if (label == kTryAgain) return BackupChoice::TryAgain;
    if (label == kContinue) return BackupChoice::MigrateWithoutBackup;
    return BackupChoice::DontMigrate;
}

std::optional<int> run_question_mode(std::span<const std::string> args) {
    // None tells the caller that this is an ordinary start and not question mode.
    if (args.empty() || args[0] != kQuestionFlag) return std::nullopt;
    // Anything other than "app", including a missing argument, is taken as the profile scope.
    const SchemaScope scope = args.size() > 1 && args[1] == "app" ? SchemaScope::App : SchemaScope::Profile;
    // Positions follow the list built in ask_at_launch_with: flag, scope, reason, path. The reason
    // is made valid UTF-8 for display, while the path keeps its original bytes. Missing arguments
    // become empty values.
    BackupFailure failure{args.size() > 3 ? std::filesystem::path(args[3]) : std::filesystem::path(),
                          args.size() > 2 ? base::utf8_lossy(args[2]) : std::string()};
    // On a thread of its own, as a desktop dialog would be; a fault there quits.
    BackupChoice choice = BackupChoice::DontMigrate;
    // Two handlers cover two failures: this outer one a thread that cannot be started, the inner
    // one an exception inside it, which would otherwise terminate the process.
    try {
        std::thread asker([&] {
            base::set_current_thread_name("larkspin-backup-question");
            // A dialog that throws answers Quit (22) like one closed without a
            // button, instead of aborting the question process.
            try {
                choice = ask_with_box(scope, failure, "quit and leave it untouched", "Quit");
            } catch (...) {
                choice = BackupChoice::DontMigrate;
            }
        });
        // The thread writes `choice` by reference; joining before it is read makes a lock
        // unnecessary.
        asker.join();
    } catch (const std::system_error& e) {
        log::warn(kBackupPromptLogTarget, "the backup question could not be asked", {{"err", e.what()}});
        choice = BackupChoice::DontMigrate;
    }
    return kExitCodeBase + static_cast<int>(choice);
}

BackupChoice ask_at_launch_with(const std::filesystem::path& executable, SchemaScope scope,
                                const BackupFailure& failure) {
    // The order is the one run_question_mode reads, with the program path in front, which is not
    // part of the arguments it receives.
    std::vector<std::string> args{executable.string(), std::string(kQuestionFlag),
                                  scope == SchemaScope::App ? "app" : "profile", failure.reason,
                                  failure.db.string()};
    std::vector<char*> argv;
    // The pointers refer into the strings of `args`, so that vector must stay unchanged until the
    // spawn has returned.
    for (auto& a : args) argv.push_back(a.data());
    // posix_spawn finds the end of the list by this null pointer.
    argv.push_back(nullptr);

    // Start-up blocks the shutdown signals for its own threads; the question
    // process starts with the ordinary signal state.
    posix_spawnattr_t attr;
    ::posix_spawnattr_init(&attr);
    // The empty set becomes the child's signal mask, so nothing is blocked there; the full set
    // returns signals to their default handling.
    sigset_t none;
    sigset_t all;
    ::sigemptyset(&none);
    ::sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attr, &none);
    ::posix_spawnattr_setsigdefault(&attr, &all);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // With no file actions the child inherits the standard streams, which lets it ask in the same
    // terminal.
    const int rc = ::posix_spawn(&pid, executable.c_str(), nullptr, &attr, argv.data(), environ);
    ::posix_spawnattr_destroy(&attr);
    BackupChoice choice = BackupChoice::DontMigrate;
    // posix_spawn returns the error number itself, so rc and not errno is what gets described. The
    // choice then keeps its default.
    if (rc != 0) {
        log::warn(kBackupPromptLogTarget, "pre-migration backup: could not start the question", {{"err", std::strerror(rc)}});
    } else {
        choice = answer_of_question_process(pid);
    }
    log::info(kBackupPromptLogTarget, "pre-migration backup: answer at launch",
              {{"choice", pre_migration_backup::choice_log_text(choice)}, {"scope", schema_scope_name(scope)}});
    return choice;
}

BackupChoice ask_at_launch(SchemaScope scope, const BackupFailure& failure) {
    // Checked first, so that no process is started for a question nobody could see.
    if (!can_ask_at_launch()) return answer_without_asking(scope, failure);
    // The running image, even when the file on disk was replaced by an update.
    return ask_at_launch_with("/proc/self/exe", scope, failure);
}

bool can_ask_at_launch() { return message_box::someone_can_answer(kAnswerVariable); }

// The full question goes into the log, since that is the only place where the user can learn what
// was decided and why.
BackupChoice answer_without_asking(SchemaScope scope, const BackupFailure& failure) {
    const BackupChoice choice = BackupChoice::DontMigrate;
    log::error(kBackupPromptLogTarget, "pre-migration backup: nobody can be asked; taking the default",
               {{"question", std::string(kTitle)},
                {"text", question_text(scope, failure, "quit and leave it untouched")},
                {"default", pre_migration_backup::choice_log_text(choice)},
                {"scope", schema_scope_name(scope)}});
    return choice;
}

// False means an asker was already installed and this one was not taken.
bool install_dialog_hook(BackupPrompt prompt) { return pre_migration_backup::install_prompt(std::move(prompt)); }

// Needs no child process. Only the wording differs from the launch question: refusing here cancels
// the operation and does not quit the program.
BackupChoice ask_in_window(SchemaScope scope, const BackupFailure& failure) {
    const BackupChoice choice = ask_with_box(scope, failure, "cancel and leave it untouched", "Cancel");
    log::info(kBackupPromptLogTarget, "pre-migration backup: answer",
              {{"choice", pre_migration_backup::choice_log_text(choice)}, {"scope", schema_scope_name(scope)}});
    return choice;
}

}  // namespace larkspin::backup_prompt
