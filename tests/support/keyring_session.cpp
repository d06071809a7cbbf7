/*
 * Drives gnome-keyring through command-line bus tools and one direct sd-bus connection. A launch
 * runs the daemon from a shell with its home and XDG folders inside the object's temporary folder,
 * then polls the bus until the Secret Service name has an owner, and keeps that owner's pid for
 * later signals. Stopping and destruction send SIGTERM to that pid and poll for the name to become
 * free, so that a following launch does not take the old daemon for its own. Locking and unlocking
 * both finish by reading the collection's Locked property back.
 */
#include "support/keyring_session.hpp"

#include <signal.h>
#include <systemd/sd-bus.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/desktop_bus/bus.hpp"
#include "support/wait.hpp"

namespace larkspin::test {

namespace {

// The login keyring's password: the line given on the daemon's standard input,
// which it keeps with its line end.
constexpr std::string_view kLoginPassword = "\n";

// Asks the bus itself who owns the Secret Service name. The result is empty while nobody does, so
// callers can poll this both for the daemon's arrival and for its departure.
std::optional<pid_t> secrets_owner_pid() {
    const auto out = shell_output(
        "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
        "org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null");
    if (!out) return std::nullopt;
    const auto at = out->find("uint32 ");
    if (at == std::string::npos) return std::nullopt;
    // Skips the 7 characters of "uint32 "; std::stol stops at the first non-digit, so "uint32
    // 4242" followed by a line end gives 4242.
    return static_cast<pid_t>(std::stol(out->substr(at + 7)));
}

struct MessageUnref {
    void operator()(sd_bus_message* m) const noexcept { sd_bus_message_unref(m); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

// A plain (unencrypted) transfer session of `bus`, whose secrets go as they are.
std::optional<std::string> open_plain_session(sd_bus* bus) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const int r = sd_bus_call_method(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                     "org.freedesktop.Secret.Service", "OpenSession", &error, &reply, "sv", "plain",
                                     "s", "");
    sd_bus_error_free(&error);
    if (r < 0) return std::nullopt;
    // Taken over once the call has succeeded; from here both returns drop the reply's reference.
    Message owned(reply);
    const char* session = nullptr;
    // OpenSession answers with a variant and then the session's object path, so the variant must
    // be skipped before the path can be read.
    if (sd_bus_message_skip(reply, "v") < 0 || sd_bus_message_read(reply, "o", &session) < 0) return std::nullopt;
    // The path points into the reply, which is released on return, so it is copied out.
    return std::string(session);
}

// ReadAlias answers "/" while no collection bears the alias, so finding the login path in the
// output means that the default alias already leads to the login keyring.
bool default_collection_ready() {
    const auto alias = shell_output(
        "busctl --user call org.freedesktop.secrets /org/freedesktop/secrets org.freedesktop.Secret.Service "
        "ReadAlias s default 2>/dev/null");
    return alias && alias->find(kLoginCollection) != std::string::npos;
}

SessionBus& process_session_bus() {
    static SessionBus bus;
    return bus;
}

}  // namespace

KeyringSession::KeyringSession(Login login) {
    process_session_bus();
    // The handler reads the pid when it runs, not now, so it also covers a daemon brought later by
    // start() and does nothing once stop() has cleared the pid.
    at_exit_.emplace([this] {
        if (keyring_pid_) ::kill(*keyring_pid_, SIGTERM);
    });
    const auto& home = dir_.path();
    std::filesystem::create_directories(home / "run");
    // Replacing the mode leaves the folder open to its owner alone whatever the umask; the XDG
    // rules ask for 0700 on a runtime folder.
    std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    if (login != Login::Later) launch(login == Login::Unlocked);
}

// The next keyring on the bus must find the name free.
KeyringSession::~KeyringSession() {
    // The handler holds this object's address, so it must go before the object does.
    at_exit_.reset();
    // Empty after stop() or when no daemon was started, so there is nothing to signal. The wait
    // below drops its result, since throwing from a destructor would end the program.
    if (!keyring_pid_) return;
    ::kill(*keyring_pid_, SIGTERM);
    (void)wait_until([] { return !secrets_owner_pid().has_value(); });
}

const std::string& KeyringSession::bus_address() const { return process_session_bus().address(); }

void KeyringSession::start() { launch(true); }

void KeyringSession::launch(bool with_login) {
    const auto& home = dir_.path();
    const auto quoted = [](const std::filesystem::path& p) { return "'" + p.string() + "'"; };
    // A line on standard input is the login password.
    const std::string mode = with_login ? "--unlock" : "--start";
    // The variables are set for the daemon alone, and the test process keeps its own. HOME and the
    // XDG folders all move together, so the daemon does not open the keyrings of the user running
    // the tests.
    const auto started = shell_output("printf '\\n' | env HOME=" + quoted(home) + " XDG_DATA_HOME=" +
                                      quoted(home / "data") + " XDG_CONFIG_HOME=" + quoted(home / "config") +
                                      " XDG_CACHE_HOME=" + quoted(home / "cache") + " XDG_RUNTIME_DIR=" +
                                      quoted(home / "run") + " gnome-keyring-daemon " + mode +
                                      " --components=secrets >/dev/null 2>&1");
    if (!started) throw std::runtime_error("gnome-keyring-daemon did not start");
    // Each poll stores what it found, so on success keyring_pid_ is the pid of the name's owner,
    // not of the shell that launched it; after a timeout it is empty.
    if (!wait_until([&] { return (keyring_pid_ = secrets_owner_pid()).has_value(); }))
        throw std::runtime_error("gnome-keyring-daemon took no name on the bus");
    // The daemon takes its name before the login keyring is opened with the
    // password handed over after it.
    if (with_login && !wait_until([&] { return default_collection_ready(); }))
        throw std::runtime_error("gnome-keyring-daemon opened no login keyring");
}

void KeyringSession::stop() {
    if (!keyring_pid_) return;
    ::kill(*keyring_pid_, SIGTERM);
    // Cleared before the wait, so that even if the wait throws, the destructor sends no second
    // signal to a pid the system may have given to another process.
    keyring_pid_.reset();
    if (!wait_until([] { return !secrets_owner_pid().has_value(); }))
        throw std::runtime_error("gnome-keyring-daemon kept its name on the bus");
}

bool KeyringSession::lock() {
    const auto answer = shell_output(
        std::string("busctl --user call org.freedesktop.secrets /org/freedesktop/secrets "
                    "org.freedesktop.Secret.Service Lock ao 1 ") +
        kLoginCollection + " 2>&1");
    // The path in the answer alone is not enough: the property must read locked as well.
    return answer && answer->find(kLoginCollection) != std::string::npos && locked();
}

// gnome-keyring's own interface takes the password in a secret of a transfer
// session of the calling connection, so both calls go on one connection.
bool KeyringSession::unlock() {
    const auto bus = desktop_bus::open_bus(desktop_bus::BusKind::Session, bus_address());
    if (!bus) return false;
    const auto session = open_plain_session(bus->get());
    if (!session) return false;
    sd_bus_message* call = nullptr;
    if (sd_bus_message_new_method_call(bus->get(), &call, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                       "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                                       "UnlockWithMasterPassword") < 0)
        return false;
    Message owned(call);
    // The body is the collection's path followed by a secret structure: session path, parameters,
    // value, content type. Each step runs only while r is not negative, so the first failure is
    // kept and checked once at the end.
    int r = sd_bus_message_append(call, "o", kLoginCollection);
    if (r >= 0) r = sd_bus_message_open_container(call, 'r', "oayays");
    if (r >= 0) r = sd_bus_message_append(call, "o", session->c_str());
    // A plain session has no encryption parameters, so this byte array is empty, but the signature
    // still needs it in its place.
    if (r >= 0) r = sd_bus_message_append_array(call, 'y', "", 0);
    if (r >= 0) r = sd_bus_message_append_array(call, 'y', kLoginPassword.data(), kLoginPassword.size());
    if (r >= 0) r = sd_bus_message_append(call, "s", "text/plain");
    if (r >= 0) r = sd_bus_message_close_container(call);
    if (r < 0) return false;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    r = sd_bus_call(bus->get(), call, 0, &error, nullptr);
    sd_bus_error_free(&error);
    // A call that went through is not yet an unlocked keyring, so the property decides.
    return r >= 0 && !locked();
}

bool KeyringSession::locked() {
    const auto answer = shell_output(std::string("busctl --user get-property org.freedesktop.secrets ") +
                                     kLoginCollection + " org.freedesktop.Secret.Collection Locked 2>/dev/null");
    // busctl prints the type before the value, as in "b true".
    return answer && answer->find("true") != std::string::npos;
}

}  // namespace larkspin::test
