#pragma once
// A private session bus for one test: a dbus-daemon on a socket in a temporary
// folder, with the environment of the test process (and so of its children)
// pointing at it while it lives; the previous address comes back afterwards.
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/base/percent.hpp"
#include "support/at_exit.hpp"
#include "support/process_ended.hpp"
#include "support/program.hpp"
#include "support/scoped_env.hpp"
#include "support/shell_quote.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin::test {

// Runs a shell command and answers its standard output; none when it failed.
inline std::optional<std::string> shell_output(const std::string& command) {
    FILE* f = ::popen(command.c_str(), "r");
    if (!f) return std::nullopt;
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    if (::pclose(f) != 0) return std::nullopt;
    return out;
}

// A socket path as the value of a D-Bus "unix:path=" address: every byte but
// the few the address syntax leaves bare written as %XX, so a space in the
// test's temporary folder does not end the address.
inline bool dbus_bare(unsigned char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_' ||
           c == '/' || c == '.' || c == '\\' || c == '*';
}
inline std::string dbus_escaped(const std::string& path) { return base::percent_encode_unless(path, &dbus_bare); }

class SessionBus {
public:
    SessionBus() {
        const auto config = dir_.path() / "bus.conf";
        std::ofstream(config) << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" << dbus_escaped((dir_.path() / "bus").string()) << R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
        // The daemon listens before it forks and prints its pid, so the bus takes
        // clients once this returns.
        const auto errors = dir_.path() / "daemon.err";
        const auto pid = shell_output("dbus-daemon --config-file=" + shell_quoted(config.string()) +
                                      " --fork --nosyslog --print-pid=1 2>" + shell_quoted(errors.string()));
        if (!pid || pid->empty()) throw std::runtime_error("dbus-daemon did not start: " + read_text(errors));
        pid_ = static_cast<pid_t>(std::stol(*pid));
        at_exit_.emplace([pid = pid_] { end_daemon(pid); });
        address_ = "unix:path=" + dbus_escaped((dir_.path() / "bus").string());
        env_.emplace("DBUS_SESSION_BUS_ADDRESS", address_);
    }

    ~SessionBus() {
        env_.reset();
        at_exit_.reset();
        if (pid_ > 0) end_daemon(pid_);
    }

    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    const std::string& address() const { return address_; }
    const std::filesystem::path& dir() const { return dir_.path(); }
    pid_t pid() const { return pid_; }

private:
    // The daemon forked away from us, so it is gone once no signal reaches it
    // (or, where this process reaps orphans, once it is reaped). Its folder goes
    // only then, as it unlinks its socket on the way out.
    static void end_daemon(pid_t pid) {
        const auto gone = [pid] { return ::waitpid(pid, nullptr, WNOHANG) == pid || process_ended(pid); };
        ::kill(pid, SIGTERM);
        if (wait_until(gone, std::chrono::seconds(5))) return;
        ::kill(pid, SIGKILL);
        (void)wait_until(gone, std::chrono::seconds(5));
    }

    TempDir dir_;
    pid_t pid_ = 0;
    std::string address_;
    std::optional<ScopedEnv> env_;
    std::optional<AtExit> at_exit_;
};

}  // namespace larkspin::test
