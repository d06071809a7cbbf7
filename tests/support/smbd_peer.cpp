#include "support/smbd_peer.hpp"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>

#include "support/loopback_port.hpp"
#include "support/process_ended.hpp"
#include "support/wait.hpp"

extern char** environ;

namespace larkspin::test {
namespace {

std::vector<std::string> environment() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    return env;
}

// Ends every process of the group `pgid`: asked first, then forced. A group's
// id stays its own while any member is left, so no stranger is signalled.
void end_group(pid_t pgid) {
    const auto empty = [pgid] { return group_ended(pgid); };
    if (pgid <= 1 || pgid == ::getpgrp() || empty()) return;
    ::kill(-pgid, SIGTERM);
    if (wait_until(empty, std::chrono::seconds(10))) return;
    ::kill(-pgid, SIGKILL);
    (void)wait_until(empty, std::chrono::seconds(5));
}

// The RPC server smbd started on demand for a share listing, with its workers,
// by its pid file: it runs in a session of its own, beyond smbd's group, and
// stays when smbd ends. Only a process that runs from this configuration counts,
// so a stale pid file names nobody else.
std::optional<pid_t> rpc_helper_group(const std::filesystem::path& sockets, const std::filesystem::path& conf) {
    pid_t pid = 0;
    if (!(std::ifstream(sockets / "pid" / "samba-dcerpcd.pid") >> pid) || pid <= 1) return std::nullopt;
    const std::string command_line = read_text("/proc/" + std::to_string(pid) + "/cmdline");
    if (command_line.find(conf.string()) == std::string::npos) return std::nullopt;
    // It leads its group; were it ever in ours, only it would be ended.
    return ::getpgid(pid) == pid ? pid : std::optional<pid_t>();
}

}  // namespace

SmbdPeer::SmbdPeer(const std::filesystem::path& work, std::vector<SmbdShare> shares, std::string password)
    : work_(work), conf_(work / "smb.conf"), user_(smb_test_user()), password_(std::move(password)) {
    at_exit_.emplace([this] { stop(); });
    std::filesystem::create_directories(work_);
    // The port is kept for this server while the object lives (a restart finds
    // it free); one that smbd still cannot listen on is given up for another.
    for (int attempt = 0; attempt < 5 && !program_; ++attempt) {
        port_reserved_.emplace();
        if (port_reserved_->port() == 0) continue;
        port_ = port_reserved_->port();
        write_smbd_conf(conf_, work_, sockets_.path(), port_, shares);
        if (attempt == 0) {
            account_added_ = add_smb_user(conf_, user_, password_);
            if (!account_added_) {
                failure_ = "smbpasswd could not add the account " + user_ + ": " + read_text(work_ / "smbpasswd.txt");
                return;
            }
        }
        start();
    }
    if (!program_ && failure_.empty()) failure_ = "no free port on 127.0.0.1 for smbd";
}

SmbdPeer::~SmbdPeer() {
    at_exit_.reset();
    stop();
}

void SmbdPeer::stop() {
    if (!program_) return;
    // smbd leads a group of its own, its session processes inside; they end
    // with it unless it had to be killed.
    const pid_t group = ::getpgid(program_->pid());
    const bool leads_group = group == program_->pid();
    program_->stop(SIGTERM, std::chrono::seconds(10));
    program_.reset();
    failure_.clear();
    if (leads_group) end_group(group);
    if (const auto helpers = rpc_helper_group(sockets_.path(), conf_)) end_group(*helpers);
    // The port is free once nothing accepts.
    wait_until([&] { return !accepts_on_loopback(port_); }, std::chrono::seconds(10));
}

bool SmbdPeer::start() {
    if (program_) return true;
    if (!account_added_) return false;
    Launch launch;
    launch.argv = smbd_argv(conf_);
    launch.env = environment();
    launch.out = work_ / "log" / "stdout.txt";
    launch.err = work_ / "log" / "stderr.txt";
    auto program = std::make_unique<Program>(std::move(launch));
    // Up once this smbd listens on the port: another server that took the port
    // first accepts on it too, while this one fails its bind and ends.
    const auto listening = [&] { return listens_on_loopback(program->pid(), port_); };
    const bool up = wait_until([&] { return listening() || program->exit_status().has_value(); },
                               std::chrono::seconds(15)) &&
                    !program->exit_status().has_value() && listening();
    if (up) {
        program_ = std::move(program);
        failure_.clear();
    } else {
        failure_ = "smbd did not accept connections on " + endpoint() + ": " + program->report();
    }
    return up;
}

}  // namespace larkspin::test
