#pragma once
// An Xvfb on a display number of its own for one test (or one suite); it must not
// reset when its last client goes, or the next connection would find no server
// for a moment. Keys are pressed on it with xdotool.
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/global_hotkeys/x11_hotkeys.hpp"
#include "support/program.hpp"
#include "support/session_bus.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

extern char** environ;

namespace larkspin::test {

class VirtualDisplay {
public:
    // `offset` keeps two displays of one process apart.
    explicit VirtualDisplay(int offset = 0) : name_(":" + std::to_string(90 + offset + (::getpid() % 400) * 2)) {
        Launch launch;
        launch.argv = {"Xvfb", name_, "-noreset", "-nolisten", "tcp", "-screen", "0", "320x240x24"};
        for (char** e = environ; *e; ++e) launch.env.emplace_back(*e);
        launch.out = dir_.path() / "out.txt";
        launch.err = dir_.path() / "err.txt";
        server_ = std::make_unique<Program>(std::move(launch));
        ready_ = wait_until([this] { return global_hotkeys::X11Hotkeys::open(name_).has_value(); });
    }
    const std::string& name() const { return name_; }
    bool ready() const { return ready_; }
    bool press(const std::string& keys) const {
        return shell_output("DISPLAY=" + name_ + " xdotool key " + keys).has_value();
    }

private:
    TempDir dir_;
    std::string name_;
    std::unique_ptr<Program> server_;
    bool ready_ = false;
};

}  // namespace larkspin::test
