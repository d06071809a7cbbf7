#pragma once
// A desktop keyring for one test: a private session bus with gnome-keyring's
// Secret Service on it, its login keyring made and unlocked with an empty
// password (or, as when the daemon starts on demand outside a desktop login,
// no keyring at all), every file of it in a temporary folder.
#include <signal.h>
#include <sys/types.h>

#include <stdexcept>
#include <string>

#include "support/session_bus.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin::test {

inline std::optional<pid_t> secrets_owner_pid() {
    const auto out = shell_output(
        "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
        "org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null");
    if (!out) return std::nullopt;
    const auto at = out->find("uint32 ");
    if (at == std::string::npos) return std::nullopt;
    return static_cast<pid_t>(std::stol(out->substr(at + 7)));
}

class KeyringSession {
public:
    enum class Login { Unlocked, None };

    explicit KeyringSession(Login login = Login::Unlocked) {
        const auto& home = dir_.path();
        std::filesystem::create_directories(home / "run");
        std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        const auto quoted = [](const std::filesystem::path& p) { return "'" + p.string() + "'"; };
        // A line on standard input is the login password: an empty one here.
        const std::string mode = login == Login::Unlocked ? "--unlock" : "--start";
        const auto started = shell_output("printf '\\n' | env HOME=" + quoted(home) + " XDG_DATA_HOME=" +
                                          quoted(home / "data") + " XDG_CONFIG_HOME=" + quoted(home / "config") +
                                          " XDG_CACHE_HOME=" + quoted(home / "cache") + " XDG_RUNTIME_DIR=" +
                                          quoted(home / "run") + " gnome-keyring-daemon " + mode +
                                          " --components=secrets >/dev/null 2>&1");
        if (!started) throw std::runtime_error("gnome-keyring-daemon did not start");
        if (!wait_until([&] { return (keyring_pid_ = secrets_owner_pid()).has_value(); }))
            throw std::runtime_error("gnome-keyring-daemon took no name on the bus");
    }

    ~KeyringSession() {
        if (keyring_pid_) ::kill(*keyring_pid_, SIGTERM);
    }

    KeyringSession(const KeyringSession&) = delete;
    KeyringSession& operator=(const KeyringSession&) = delete;

    // The folder holding the keyring's own files.
    const std::filesystem::path& home() const { return dir_.path(); }

private:
    SessionBus bus_;  // first in, last out: the keyring lives on it
    TempDir dir_;
    std::optional<pid_t> keyring_pid_;
};

}  // namespace larkspin::test
