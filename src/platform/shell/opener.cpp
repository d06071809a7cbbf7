/*
 * Starts programs through posix_spawnp without waiting for them to end. The functions are layers:
 * spawn_detached does the work, spawn_opener narrows it to one target, launch_opener gives the
 * child to the ChildReaper, and launch_desktop_opener fixes the program.
 */
#include "platform/shell/opener.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <vector>

#include "core/base/error.hpp"
#include "platform/shell/child_reaper.hpp"

extern char** environ;

namespace larkspin::shell {

namespace {

constexpr const char* kDesktopOpener = "xdg-open";

}  // namespace

tl::expected<pid_t, std::string> spawn_detached(const std::string& program, const std::vector<std::string>& args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Standard error is not redirected, so the child's messages go where this program's own do.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> texts;
    texts.reserve(args.size() + 1);
    texts.push_back(program);
    texts.insert(texts.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into `texts`, which must not grow or change from here until the spawn. For
    // one argument, argv is the program, the argument and the closing null that posix_spawnp
    // needs.
    for (auto& t : texts) argv.push_back(t.data());
    argv.push_back(nullptr);
    // The program blocks its shutdown signals in every thread and ignores SIGPIPE;
    // the child starts with a clean mask and default handlers, in a process group
    // of its own so a terminal's Ctrl-C for us does not reach it.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    // Without its flag, each attribute set above would be ignored. Group 0 asks for a new group
    // whose id is the child's own pid.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, so the text comes from `rc` and not from
    // errno.
    if (rc != 0) return tl::unexpected(IoError::from_errno(rc).message);
    return pid;
}

tl::expected<pid_t, std::string> spawn_opener(const std::string& program, std::string_view target) {
    return spawn_detached(program, {std::string(target)});
}

tl::expected<void, std::string> launch_opener(const std::string& program, std::string_view target) {
    auto pid = spawn_opener(program, target);
    // Without a child there is nothing to adopt. After a start the reaper owns the wait, so the
    // pid is not passed on to the caller.
    if (!pid) return tl::unexpected(pid.error());
    ChildReaper::process().adopt(*pid, std::string(target));
    return {};
}

tl::expected<void, std::string> launch_desktop_opener(std::string_view target) {
    return launch_opener(kDesktopOpener, target);
}

}  // namespace larkspin::shell
