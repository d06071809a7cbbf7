#pragma once
// A private session bus for one test: a dbus-daemon on a socket in a temporary
// folder, with the environment of the test process (and so of its children)
// pointing at it while it lives; the previous address comes back afterwards.
#include <signal.h>
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "support/program.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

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

class SessionBus {
public:
    SessionBus() {
        const auto config = dir_.path() / "bus.conf";
        std::ofstream(config) << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" << (dir_.path() / "bus").string() << R"(</listen>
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
        const auto pid = shell_output("dbus-daemon --config-file=" + config.string() +
                                      " --fork --nosyslog --print-pid=1 2>" + errors.string());
        if (!pid || pid->empty()) throw std::runtime_error("dbus-daemon did not start: " + read_text(errors));
        pid_ = static_cast<pid_t>(std::stol(*pid));
        address_ = "unix:path=" + (dir_.path() / "bus").string();
        env_.emplace("DBUS_SESSION_BUS_ADDRESS", address_);
    }

    ~SessionBus() {
        env_.reset();
        if (pid_ > 0) ::kill(pid_, SIGTERM);
    }

    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    const std::string& address() const { return address_; }
    const std::filesystem::path& dir() const { return dir_.path(); }

private:
    TempDir dir_;
    pid_t pid_ = 0;
    std::string address_;
    std::optional<ScopedEnv> env_;
};

}  // namespace larkspin::test
