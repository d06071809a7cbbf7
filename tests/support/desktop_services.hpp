#pragma once
// The desktop services the player calls on D-Bus (notifications, the login
// manager's sleep inhibitor, the screen saver, the desktop portal's inhibitor),
// stood in by
// peers/desktop_services.py on a private bus, with the journal of every call.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/json_value.hpp"
#include "support/program.hpp"
#include "support/session_bus.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::test {

class DesktopServices {
public:
    // `options`: any of "refuse-notify", "refuse-inhibit", "refuse-screensaver"
    // (that call fails), "plain-notify" (the notifications read no markup),
    // "no-login", "no-screensaver" (nobody owns that name), "portal" (the desktop
    // portal is there too).
    explicit DesktopServices(const std::string& bus_address, std::vector<std::string> options = {});

    // Every call so far, oldest first (the "ready" line left out).
    std::vector<wire::Value> calls() const;
    // The calls named `name`.
    std::vector<wire::Value> calls_named(const std::string& name) const;
    // Waits (bounded) until `count` calls named `name` have arrived.
    bool wait_for(const std::string& name, std::size_t count) const;

private:
    TempDir dir_;
    std::filesystem::path journal_;
    std::unique_ptr<Program> program_;
};

}  // namespace larkspin::test
