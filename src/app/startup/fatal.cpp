/*
 * Turns a start-up error into a log line, a dialog and an exit status. The error is first sorted
 * by kind, as a schema refusal, a full disk or anything else, which decides the title and the
 * advice shown. The dialog runs on a thread of its own while the caller waits, and a dialog that
 * fails is only logged, so the exit is still reached. The ways out share one function that closes
 * the log before the process ends.
 */
#include "app/startup/fatal.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "app/logging/logging.hpp"
#include "core/base/exception_text.hpp"
#include "core/base/thread_name.hpp"
#include "core/db/disk_full.hpp"
#include "core/logging/log.hpp"
#include "platform/dialogs/message_box.hpp"
#include "platform/render_mode/render_mode.hpp"

namespace larkspin::startup::fatal {

namespace {

constexpr std::string_view kFatalLogTarget = "larkspin_lib::startup::fatal";
constexpr std::string_view kCannotOpen = "Larkspin can't open this library";
constexpr std::string_view kCannotStart = "Larkspin can't start";

// Only a database that is not the application's own gets the advice to use another profile: the
// application's database is opened whichever profile is chosen.
std::string_view hint(SchemaScope scope) {
    return scope == SchemaScope::App
               ? "Install Larkspin again from the version you were using before."
               : "Install Larkspin again from the version you were using before, or start Larkspin with a "
                 "different profile.";
}

[[noreturn]] void end_process(int code) {
    // A start that failed for another reason than rendering must not be taken for
    // a window that never painted; the remembered choice stays.
    render_mode::process_state().disarm();
    // `_Exit` runs no destructors or exit handlers and need not flush open streams, so the log and
    // the C streams are finished by hand first.
    logging_shutdown();
    std::fflush(nullptr);
    // Nothing else runs yet that would need an orderly teardown.
    std::_Exit(code);
}

bool is_full(const DatabaseError& error) { return db::is_disk_full(error); }
bool is_full(const IoError& error) { return error.code == std::errc::no_space_on_device; }

// A core error wraps its own database and I/O cases, so they are unpacked here a second time;
// other core errors are never taken for a full disk.
bool core_is_full(const CoreError& error) {
    if (const auto* e = std::get_if<CoreError::Database>(&error.value())) return is_full(e->error);
    if (const auto* e = std::get_if<CoreError::Io>(&error.value())) return is_full(e->error);
    return false;
}

}  // namespace

// Includes the declined backup, which has no text of its own in `dialog_for` and gets the general
// title there.
bool is_schema_refusal(const AppError& error) {
    return error.as<AppError::SchemaFromTheFuture>() || error.as<AppError::SchemaWrittenElsewhere>() ||
           error.as<AppError::PreMigrationBackupDeclined>();
}

// Looks through each wrapper that can carry a database or I/O error. A new wrapper needs a line
// here, or a full disk inside it loses its advice.
bool is_disk_full(const AppError& error) {
    if (const auto* e = error.as<AppError::Database>()) return is_full(e->error);
    if (const auto* e = error.as<AppError::Io>()) return is_full(e->error);
    // A migration error may have no cause, so the pointer is tested before it is followed.
    if (const auto* e = error.as<AppError::Migration>()) return e->error.cause && is_full(*e->error.cause);
    if (const auto* e = error.as<AppError::Core>()) return core_is_full(e->error);
    return false;
}

// With a full disk and the folder /data, the text "X" becomes "X — free space on /data and start
// again"; without a folder it names "the disk". Other errors keep their text unchanged.
std::string failure_text(const AppError& error, const std::optional<std::filesystem::path>& data_folder) {
    std::string text = error.to_string();
    if (!is_disk_full(error)) return text;
    const std::string where = data_folder ? data_folder->string() : std::string("the disk");
    return text + " — free space on " + where + " and start again";
}

DialogText dialog_for(const AppError& error) {
    if (const auto* e = error.as<AppError::SchemaFromTheFuture>()) {
        // The date of the update is optional, so the sentence is built in two forms, with and
        // without it.
        const std::string detail = e->installed_on
                                       ? fmt::format("Database schema {}, applied on {}.", e->version, *e->installed_on)
                                       : fmt::format("Database schema {}.", e->version);
        return {std::string(kCannotOpen),
                fmt::format("{} was written by a newer version of Larkspin.\n\nOpening it with this older build could "
                            "corrupt it, so Larkspin stopped before touching anything.\n\n{}\n\n{}",
                            schema_scope_subject(e->scope), hint(e->scope), detail)};
    }
    if (const auto* e = error.as<AppError::SchemaWrittenElsewhere>()) {
        return {std::string(kCannotOpen),
                fmt::format("{} was set up by a different build of Larkspin, and one of the database updates it "
                            "applied does not match the one this build ships.\n\nRunning it anyway could corrupt the "
                            "library, so Larkspin stopped before touching anything.\n\n{}\n\nDatabase update {}.",
                            schema_scope_subject(e->scope), hint(e->scope), e->version)};
    }
    // The display text, except that a full disk also names its remedy: the text
    // alone left a user at a full disk with no idea what would let the start succeed.
    return {std::string(kCannotStart), failure_text(error, std::nullopt)};
}

void on_dialog_thread(const std::function<void()>& show) {
    try {
        // Capturing by reference is sound because `join` below keeps this frame alive until the
        // thread has ended.
        std::thread box([&] {
            base::set_current_thread_name("larkspin-error-dialog");
            // An exception that leaves a thread's function ends the process through
            // `std::terminate`, so it is caught on this thread; the handler around `join` could
            // not see it.
            try {
                show();
            } catch (...) {
                log::warn(kFatalLogTarget, "the error dialog could not be shown",
                          {{"err", base::exception_text(std::current_exception())}});
            }
        });
        box.join();
    } catch (const std::system_error& e) {
        // The exit goes on without the box.
        log::warn(kFatalLogTarget, "the error dialog could not be shown", {{"err", e.what()}});
    }
}

void show_error_dialog(const std::string& title, const std::string& body) {
    on_dialog_thread([&] { message_box::show(message_box::MessageBox{message_box::Level::Error, title, body, {}, {}}); });
}

void report_and_exit(const AppError& error) {
    // Logged before the dialog, which blocks until it is closed, so the cause is on record even if
    // the process is killed while the box is open.
    log::error(kFatalLogTarget, "fatal startup error, exiting", {{"err", error.to_string()}});
    const auto text = dialog_for(error);
    show_error_dialog(text.title, text.body);
    end_process(1);
}

// Ends with status 0, because leaving was the user's choice and not a failure.
void quit_before_migration() {
    log::info(kFatalLogTarget, "quitting at the user's request, before any database was migrated");
    end_process(0);
}

void quit_unasked_before_migration() {
    log::error(kFatalLogTarget,
               "quitting before any database was migrated: its backup failed and nobody could be asked whether to "
               "go on without one",
               {{"status", kUnansweredBackupStatus}});
    // Shows no dialog, as nobody is there to answer one; the status of its own lets whoever
    // started the process tell this from the 1 of `report_and_exit`.
    end_process(kUnansweredBackupStatus);
}

}  // namespace larkspin::startup::fatal
