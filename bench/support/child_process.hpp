#pragma once
// Running other programs from a benchmark: a child that dies with the benchmark
// (so an aborted run leaves no server behind), waiting for it, and reading what
// it prints. Argument lists go to exec as they are; no shell sees them.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace larkspin::bench {

// Starts `argv` with standard output and error going to `output` (appended) or,
// when it is empty, a pipe whose read end lands in `*pipe_out`. Throws when fork
// fails; a program that cannot be run exits with 127.
inline pid_t spawn_program(const std::vector<std::string>& argv, const std::filesystem::path& output,
                           int* pipe_out = nullptr) {
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const std::string out = output.string();
    int fds[2] = {-1, -1};
    if (pipe_out != nullptr && ::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int target = pipe_out != nullptr ? fds[1] : ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (target >= 0) {
            ::dup2(target, STDOUT_FILENO);
            ::dup2(target, STDERR_FILENO);
        }
        const int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0) ::dup2(devnull, STDIN_FILENO);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    if (pipe_out != nullptr) {
        ::close(fds[1]);
        *pipe_out = fds[0];
    }
    return pid;
}

// The exit status of `pid` once it ended; -1 for a child killed by a signal.
inline int wait_program(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs `argv` to its end with its output in `output`; answers its exit status.
inline int run_program(const std::vector<std::string>& argv, const std::filesystem::path& output) {
    return wait_program(spawn_program(argv, output));
}

// Runs `argv` to its end and answers what it printed, or none when it failed.
inline std::optional<std::string> program_output(const std::vector<std::string>& argv) {
    int fd = -1;
    const pid_t pid = spawn_program(argv, {}, &fd);
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR) break;
    }
    ::close(fd);
    if (wait_program(pid) != 0) return std::nullopt;
    return text;
}

// Sends SIGTERM and waits up to `grace` for the child to end, then kills it; the
// child is reaped either way.
inline void stop_program(pid_t pid, std::chrono::milliseconds grace) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    ::kill(pid, SIGTERM);
    bool ended = false;
    if (pidfd >= 0) {
        pollfd exited{pidfd, POLLIN, 0};
        ended = ::poll(&exited, 1, static_cast<int>(grace.count())) == 1;
        ::close(pidfd);
    }
    if (!ended) ::kill(pid, SIGKILL);
    (void)wait_program(pid);
}

}  // namespace larkspin::bench
