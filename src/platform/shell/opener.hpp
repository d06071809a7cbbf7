#pragma once
// Starting the desktop's opener (xdg-open) for a link, file or folder: directly
// with an argument vector, never through a shell, and without waiting for it.
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace larkspin::shell {

// Starts `program args...` (program looked up in PATH when it has no "/"), with
// standard input and output on /dev/null, a clean signal mask and default
// handlers, in a process group of its own. Returns the child's id; the caller
// reaps it, or ends first and leaves it running. Error: the system's text.
tl::expected<pid_t, std::string> spawn_detached(const std::string& program, const std::vector<std::string>& args);

// spawn_detached with the one argument `target`; the caller reaps the child.
tl::expected<pid_t, std::string> spawn_opener(const std::string& program, std::string_view target);

// Starts `program target` as spawn_opener does and hands the child to the
// process's ChildReaper, which logs a non-zero exit (no program for the target,
// for instance). Only a failure to start is reported; this never waits for the child.
tl::expected<void, std::string> launch_opener(const std::string& program, std::string_view target);

// launch_opener with the desktop's opener, xdg-open.
tl::expected<void, std::string> launch_desktop_opener(std::string_view target);

}  // namespace larkspin::shell
