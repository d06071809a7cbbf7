#pragma once
// Runs the real larkspin binary the way a user does: private XDG folders under a
// test's temporary root, standard output and error captured into files, stopped
// with a signal. Process tests share this so each of them states only what it
// checks.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/at_exit.hpp"

namespace larkspin::test {

// The program built in this tree.
std::filesystem::path larkspin_binary();

// The environment of a process under `root`: everything inherited except XDG_*
// entries and those starting with one of `drop` (e.g. "LARKSPIN_", "DISPLAY="),
// then XDG_DATA_HOME, XDG_STATE_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME (the web
// view's) and XDG_RUNTIME_DIR as root/data, root/state, root/config, root/cache
// and root/run, then `extra` ("NAME=value").
// The runtime folder is created with mode 0700, as the program demands of it.
std::vector<std::string> program_env(const std::filesystem::path& root, const std::vector<std::string>& extra = {},
                                     const std::vector<std::string>& drop = {});

// One process to start.
struct Launch {
    std::vector<std::string> argv;  // argv[0]: a path, or a name looked up on PATH
    std::vector<std::string> env;   // the whole environment, "NAME=value"
    std::filesystem::path out;      // standard output is written here
    std::filesystem::path err;      // standard error is written here
    std::filesystem::path cwd{};    // empty: the test's own
    std::filesystem::path in{};     // standard input is read from here; empty: /dev/null
};

// The program itself, no arguments, under `root`: `env` (program_env(root) when
// empty), output into root/stdout.txt and root/stderr.txt.
Launch program_launch(const std::filesystem::path& root, std::vector<std::string> env = {});

// program_launch under `root` in an environment cleared of the outer session's
// display and of every LARKSPIN_ setting, so the program starts headless and
// alike on any machine; `extra` adds entries ("DISPLAY=:5" for a display of the
// test's own).
Launch clean_session_launch(const std::filesystem::path& root, const std::vector<std::string>& extra = {});

// A started process; killed (with what it started) and reaped when it goes out
// of scope still running, and stopped (SIGTERM, then SIGKILL) when the process
// that started it exits first (std::exit included), so none outlives its test.
class Program {
public:
    explicit Program(Launch launch);
    explicit Program(const std::filesystem::path& root) : Program(program_launch(root)) {}
    ~Program();
    Program(Program&& other) noexcept;
    Program& operator=(Program&&) = delete;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The rest of the first complete output line holding "http://127.0.0.1:",
    // from there on; empty when the process ended first or `limit` passed.
    std::string wait_for_address(std::chrono::milliseconds limit = std::chrono::seconds(30));

    // Sends `signal_number` and waits at most `limit` for the exit: its code,
    // 128 + the signal when a signal ended it, -1 when it did not end in time.
    // SIGKILL ends the processes it started too, as it cannot end them itself.
    int stop(int signal_number, std::chrono::milliseconds limit = std::chrono::seconds(20));

    // The exit status (as stop() answers it) once the process has ended; nothing
    // while it runs. Reaps the process when it has just ended.
    std::optional<int> exit_status();

    // What the process has said so far, for a failure message: whether it still
    // runs (or its exit status), then its standard output and error.
    std::string report();

    pid_t pid() const { return pid_; }
    const std::vector<std::string>& env() const { return launch_.env; }
    const Launch& launch() const { return launch_; }

private:
    void stop_at_exit();

    Launch launch_;
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::optional<AtExit> at_exit_;
};

struct RunResult {
    int status = -1;  // exit code; 128 + signal; -1 when it did not start or end in time
    std::string out;  // standard output, trailing line ends removed
    std::string err;  // standard error, trailing line ends removed
};

// Runs `launch` to completion, killing it after `limit`.
RunResult run(const Launch& launch, std::chrono::milliseconds limit = std::chrono::seconds(60));

// `larkspin call <command> [args]` under `root`, in `env` (program_env(root) when
// empty); output into root/call.out.txt and root/call.err.txt. No `args`: none passed.
RunResult call(const std::filesystem::path& root, const std::string& command, const std::string& args = {},
               std::vector<std::string> env = {});

// `larkspin call <command> -` in `env`, with `args` written to root/<name>.in.json
// as its standard input (arguments longer than a command line may hold) and its
// output into root/<name>.out.txt and root/<name>.err.txt, so that calls under
// other names may run side by side.
Launch call_launch(const std::filesystem::path& root, std::vector<std::string> env, const std::string& command,
                   const std::string& args, const std::string& name);

// Whether the program under `root` answers `get_app_info` with profile `id`
// active before it ends or `limit` passes (a profile switch may still be under
// way).
bool wait_for_active_profile(Program& program, const std::filesystem::path& root, std::int64_t id,
                             std::chrono::milliseconds limit = std::chrono::seconds(30));

// A whole file as it stands (empty when missing).
std::string read_text(const std::filesystem::path& file);

// The last `max_bytes` of a file (all of it when shorter; empty when missing):
// a server's log, say, for a failure message that would drown in all of it.
std::string read_tail(const std::filesystem::path& file, std::size_t max_bytes = 4000);

// Every log file the program wrote under `root` (its state folder), one after
// another; empty when there is none yet.
std::string program_logs(const std::filesystem::path& root);

// The first line of `text` (the logs, say) that holds `part`; empty when none does.
std::string line_with(const std::string& text, const std::string& part);

// The first file named `name` found below `root` (the profile database the
// program made, for one); empty when there is none yet.
std::filesystem::path find_file_named(const std::filesystem::path& root, const std::string& name);

// The first profile's database under `root` once the running program has made
// it and run its migrations (it answers a profile setting); empty when that
// takes longer than `limit`.
std::filesystem::path wait_for_profile_db(const std::filesystem::path& root,
                                          std::chrono::milliseconds limit = std::chrono::seconds(20));

// Makes library 1 in the profile database `db` with `folder` as its folder 1,
// then scans that folder through the running program; the scan's answer.
RunResult scan_new_library(const std::filesystem::path& root, const std::filesystem::path& db,
                           const std::filesystem::path& folder);

// The sqlite3 program's answer to `sql` on the database file `db` (waiting up to
// 10 s for a lock the running program holds), trailing line ends removed; empty
// when it could not run.
std::string sqlite_answer(const std::filesystem::path& db, const std::string& sql);

}  // namespace larkspin::test
