#pragma once
// A desktop keyring for one test: gnome-keyring's Secret Service on a private
// session bus, its login keyring made and unlocked with an empty password (or,
// as when the daemon starts on demand outside a desktop login, no keyring at
// all; or no daemon yet, for a keyring that comes later), every file of it in a
// temporary folder. The keyring can be locked and unlocked, and its daemon
// stopped and started again over the same files, as a desktop does at a lock,
// an unlock or a new login.
//
// Every keyring of one test process lives on the same bus, started with the
// first and ended with the process, as a desktop session's bus outlives its
// keyring daemons: GLib keeps one connection to the session bus per process,
// and libsecret may hold on to it after a call on a locked item, so a bus that
// went away with one test would stay the next test's bus in GLib's eyes.
#include <sys/types.h>

#include <filesystem>
#include <optional>

#include "support/at_exit.hpp"
#include "support/session_bus.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::test {

inline constexpr const char* kLoginCollection = "/org/freedesktop/secrets/collection/login";

class KeyringSession {
public:
    enum class Login {
        Unlocked,  // the daemon runs with its login keyring unlocked
        None,      // the daemon runs without any keyring
        Later,     // only the bus runs; start() brings the daemon
    };

    explicit KeyringSession(Login login = Login::Unlocked);
    ~KeyringSession();
    KeyringSession(const KeyringSession&) = delete;
    KeyringSession& operator=(const KeyringSession&) = delete;

    // Starts the daemon with its login keyring unlocked (made at the first
    // start) and waits until it owns its name on the bus. Throws when it does not.
    void start();
    // Ends the daemon and waits until its name has left the bus; its files stay.
    void stop();
    // Locks the login collection through the Secret Service's own Lock call, as
    // a user's screen lock does; true when it answered so.
    bool lock();
    // Unlocks it with its password through gnome-keyring's prompt-less call, as
    // the login does; true when the collection then reads unlocked.
    bool unlock();
    // Whether the login collection reads locked now.
    bool locked();

    // The folder holding the keyring's own files.
    const std::filesystem::path& home() const { return dir_.path(); }
    const std::string& bus_address() const;

private:
    void launch(bool with_login);

    TempDir dir_;
    std::optional<pid_t> keyring_pid_;
    std::optional<AtExit> at_exit_;
};

}  // namespace larkspin::test
