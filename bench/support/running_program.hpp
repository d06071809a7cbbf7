#pragma once
// Our program, run as a user runs it: no display, a private set of XDG folders,
// started in the constructor (which returns once it answers a call) and stopped
// in the destructor. A `prefix` ("nsenter", "-t", pid, "-n") runs the program and
// its calls through another program.
#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.hpp"
#include "support/temp_folder.hpp"

namespace larkspin::bench {

class RunningProgram {
public:
    explicit RunningProgram(std::string program, std::vector<std::string> prefix = {})
        : program_(std::move(program)), prefix_(std::move(prefix)) {
        fs_create_private(dir_.path() / "run");
        pid_ = spawn_program(with_env({program_}), output());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!call("get_app_info", "{}")) {
            if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the program did not come up");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~RunningProgram() {
        if (pid_ > 0) stop_program(pid_, std::chrono::seconds(20));
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    const std::filesystem::path& dir() const { return dir_.path(); }

    // Sends SIGTERM and answers how long the program took to end, killing it
    // once `grace` is over (the answer is then `grace`).
    std::chrono::duration<double> stop_timed(std::chrono::milliseconds grace) {
        const auto began = std::chrono::steady_clock::now();
        stop_program(pid_, grace);
        pid_ = -1;
        return std::chrono::steady_clock::now() - began;
    }
    pid_t pid() const { return pid_; }
    // Where the program's standard output and error go.
    std::filesystem::path output() const { return dir_.path() / "program.out"; }

    // `argv` run by env in the program's folders, without a display.
    std::vector<std::string> with_env(std::vector<std::string> argv) const {
        std::vector<std::string> out = prefix_;
        out.insert(out.end(), {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                        "XDG_DATA_HOME=" + (dir_.path() / "data").string(),
                                        "XDG_STATE_HOME=" + (dir_.path() / "state").string(),
                                        "XDG_CONFIG_HOME=" + (dir_.path() / "config").string(),
                                        "XDG_RUNTIME_DIR=" + (dir_.path() / "run").string()});
        out.insert(out.end(), argv.begin(), argv.end());
        return out;
    }

    // `larkspin call <command> <args>`: what it printed, or none when it failed.
    std::optional<std::string> call(const std::string& command, const std::string& args) const {
        return program_output(with_env({program_, "call", command, args}));
    }

private:
    static void fs_create_private(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    }

    TempFolder dir_;
    std::string program_;
    std::vector<std::string> prefix_;
    pid_t pid_ = -1;
};

}  // namespace larkspin::bench
