#pragma once
// Opening things outside the program: links in the user's browser or mail
// program, folders in the file manager. Both go through the desktop's opener
// (xdg-open), started directly with an argument vector, never through a shell.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

// The opener itself (spawn_opener, launch_desktop_opener).
#include "platform/shell/opener.hpp"

namespace larkspin::shell {

// Hands `url` to the opener exactly as given. The caller checks the scheme first.
// The opener runs in the background: only a failure to start it is reported (its
// own exit status is logged), so this never waits for a browser. Error: the
// system's text.
tl::expected<void, std::string> open_url(std::string_view url);

// Opens a file or folder. Fails with the system's text when its metadata cannot be
// read or the opener cannot be started.
tl::expected<void, std::string> open_path(const std::filesystem::path& path);

// What starts the opener for a target; replaced in tests so that nothing real
// opens. Returns the failure's text.
using Launcher = std::function<tl::expected<void, std::string>(std::string_view target)>;

// Replaces the launcher for this object's lifetime. One at a time; tests only.
class ScopedLauncher {
public:
    explicit ScopedLauncher(Launcher launcher);
    ~ScopedLauncher();
    ScopedLauncher(const ScopedLauncher&) = delete;
    ScopedLauncher& operator=(const ScopedLauncher&) = delete;
};

}  // namespace larkspin::shell
