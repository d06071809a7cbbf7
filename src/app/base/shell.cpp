/*
 * Sends URLs and file paths through one launch step, which uses the launcher installed by a
 * ScopedLauncher when there is one and the desktop opener otherwise. The mutex guards that shared
 * replacement.
 */
#include "app/base/shell.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <mutex>

#include "core/base/error.hpp"
#include "core/logging/log.hpp"

namespace larkspin::shell {

namespace {

std::mutex g_launcher_mutex;
Launcher g_test_launcher;

tl::expected<void, std::string> launch(std::string_view target) {
    Launcher test;
    {
        std::lock_guard lock(g_launcher_mutex);
        // Copied under the lock and called after its release, so a slow launcher doesn't block
        // other threads' access to the replacement.
        test = g_test_launcher;
    }
    if (test) return test(target);
    return launch_desktop_opener(target);
}

}  // namespace

tl::expected<void, std::string> open_url(std::string_view url) { return launch(url); }

tl::expected<void, std::string> open_path(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return tl::unexpected(IoError::from_errno(errno).message);
    return launch(path.native());
}

ScopedLauncher::ScopedLauncher(Launcher launcher) {
    std::lock_guard lock(g_launcher_mutex);
    g_test_launcher = std::move(launcher);
}

ScopedLauncher::~ScopedLauncher() {
    std::lock_guard lock(g_launcher_mutex);
    g_test_launcher = nullptr;
}

}  // namespace larkspin::shell
