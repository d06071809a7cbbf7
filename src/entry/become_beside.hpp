#pragma once
// How the `larkspin` command and its launcher hand a launch on: the process
// becomes another executable of the installation, the file beside its own, so its
// id, its arguments and its inherited descriptors stay the launch's own.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace larkspin {

// Replaces this process with the executable `file_name` beside this one, given
// `argv` (argv[0] first); returns the exit status of the failure to do so.
inline int become_beside(std::string_view file_name, char* const* argv) {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        std::fprintf(stderr, "larkspin: fatal: cannot find the program's own path: %s\n", ec.message().c_str());
        return 101;
    }
    const auto program = self.parent_path() / file_name;
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "larkspin: fatal: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 101;
}

}  // namespace larkspin
