#include "support/smbd_peer.hpp"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>

#include "support/loopback_port.hpp"
#include "support/wait.hpp"

extern char** environ;

namespace larkspin::test {
namespace {

std::vector<std::string> environment() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    return env;
}

}  // namespace

SmbdPeer::SmbdPeer(const std::filesystem::path& work, std::vector<SmbdShare> shares, std::string password)
    : work_(work), conf_(work / "smb.conf"), user_(smb_test_user()), password_(std::move(password)) {
    std::filesystem::create_directories(work_);
    // A port taken between the probe and smbd's bind is retried on another.
    for (int attempt = 0; attempt < 5 && !program_; ++attempt) {
        const auto port = free_loopback_port();
        if (!port) continue;
        port_ = *port;
        write_smbd_conf(conf_, work_, port_, shares);
        if (attempt == 0 && !add_smb_user(conf_, user_, password_)) return;
        start();
    }
}

SmbdPeer::~SmbdPeer() { stop(); }

void SmbdPeer::stop() {
    if (!program_) return;
    program_->stop(SIGTERM, std::chrono::seconds(10));
    program_.reset();
    // Its session processes end with it; the port is free once nothing accepts.
    wait_until([&] { return !accepts_on_loopback(port_); }, std::chrono::seconds(10));
}

bool SmbdPeer::start() {
    if (program_) return true;
    Launch launch;
    launch.argv = smbd_argv(conf_);
    launch.env = environment();
    launch.out = work_ / "log" / "stdout.txt";
    launch.err = work_ / "log" / "stderr.txt";
    auto program = std::make_unique<Program>(std::move(launch));
    const bool up = wait_until([&] { return accepts_on_loopback(port_) || program->exit_status().has_value(); },
                               std::chrono::seconds(15)) &&
                    !program->exit_status().has_value();
    if (up) program_ = std::move(program);
    return up;
}

}  // namespace larkspin::test
