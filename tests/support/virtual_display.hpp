#pragma once
// An Xvfb for one test (or one suite); it must not reset when its last client
// goes, or the next connection would find no server for a moment. Keys are
// pressed on it with xdotool.
//
// The server picks its own display number (-displayfd) and writes it once it
// accepts clients. A number chosen here could be taken: by a display of another
// test running in parallel, or by a lock file an earlier, killed server left in
// /tmp whose pid now belongs to some other process (Xvfb then refuses to start,
// and a probe would wait for a server that never comes). The server binds an
// abstract socket for each number it tries, so two of them never share one.
#include <signal.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "support/program.hpp"
#include "support/session_bus.hpp"
#include "support/shell_quote.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

extern char** environ;

namespace larkspin::test {

class VirtualDisplay {
public:
    // `screen`: the one screen's width, height and depth, "WxHxD".
    explicit VirtualDisplay(const std::string& screen = "320x240x24") {
        Launch launch;
        launch.argv = {"Xvfb", "-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", screen};
        for (char** e = environ; *e; ++e) launch.env.emplace_back(*e);
        launch.out = dir_.path() / "out.txt";
        launch.err = dir_.path() / "err.txt";
        server_ = std::make_unique<Program>(std::move(launch));
        (void)wait_until([this] { return read_number().has_value() || server_->exit_status().has_value(); });
        if (const auto number = read_number())
            name_ = ":" + *number;
        else
            failure_ = "Xvfb named no display: " + server_->report();
    }
    // A terminated server removes its socket; a killed one would leave it behind.
    ~VirtualDisplay() {
        using namespace std::chrono_literals;
        if (server_) (void)server_->stop(SIGTERM, 5s);
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N"; empty when the server did not come up.
    const std::string& name() const { return name_; }
    bool ready() const { return !name_.empty(); }
    // Why the server is not ready, with what it printed; empty when it is.
    const std::string& failure() const { return failure_; }
    bool press(const std::string& keys) const {
        return shell_output("DISPLAY=" + name_ + " xdotool key " + keys).has_value();
    }

    // The id of the first window whose title holds `title`, waiting up to
    // `limit` for one to be mapped; empty when none came.
    std::string wait_for_window(const std::string& title,
                                std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
        std::string id;
        (void)wait_until(
            [&] {
                const auto found = shell_output("DISPLAY=" + name_ + " xdotool search --onlyvisible --name " +
                                                shell_quoted(title) + " 2>/dev/null");
                if (!found || found->empty()) return false;
                id = found->substr(0, found->find('\n'));
                return true;
            },
            limit);
        return id;
    }
    // Gives `window` the keyboard and presses `keys` in it.
    bool press_in(const std::string& window, const std::string& keys) const {
        return shell_output("DISPLAY=" + name_ + " xdotool windowfocus --sync " + window + " key --delay 50 " + keys)
            .has_value();
    }

private:
    // The number the server wrote once ready: a complete line, digits only.
    std::optional<std::string> read_number() const {
        const auto out = read_text(server_->launch().out);
        const auto end = out.find('\n');
        if (end == std::string::npos || end == 0) return std::nullopt;
        const auto number = out.substr(0, end);
        if (number.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
        return number;
    }

    TempDir dir_;
    std::string name_;
    std::string failure_;
    std::unique_ptr<Program> server_;
};

}  // namespace larkspin::test
