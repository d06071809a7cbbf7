#pragma once
// Inside a test's network namespace (see network_namespace.hpp): a second network
// namespace, held by a child process, joined to the test's own by a veth pair.
// The test's end and the peer's end get the addresses given; the peer gets a
// route for the multicast range, so what it multicasts goes out over the pair.
// Peer tools run with `in_peer_argv`, peer sockets are opened by `in_peer`.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/wait.hpp"

namespace larkspin::test {

class VethPeer {
public:
    // `local_cidr` and `peer_cidr` like "10.9.0.1/24". Throws when the namespace or
    // the pair cannot be made; returns once both ends carry traffic.
    VethPeer(const std::string& local_name, const std::string& local_cidr, const std::string& peer_name,
             const std::string& peer_cidr)
        : local_name_(local_name), peer_name_(peer_name) {
        int ready[2];
        if (::pipe(ready) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls between fork and exit.
            const char ok = ::unshare(CLONE_NEWNET) == 0 ? '1' : '0';
            (void)!::write(ready[1], &ok, 1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char ok = '0';
        const bool read_one = ::read(ready[0], &ok, 1) == 1;
        ::close(ready[0]);
        if (pid_ < 0 || !read_one || ok != '1') throw std::runtime_error("no peer network namespace");
        const std::string pid = std::to_string(pid_);
        const std::string peer = "nsenter -t " + pid + " -n ";
        const std::string script = "ip link set lo up && ip link add " + local_name + " type veth peer name " +
                                   peer_name + " && ip link set " + peer_name + " netns " + pid + " && ip addr add " +
                                   local_cidr + " dev " + local_name + " && ip link set " + local_name + " up && " +
                                   peer + "ip link set lo up && " + peer + "ip addr add " + peer_cidr + " dev " +
                                   peer_name + " && " + peer + "ip link set " + peer_name + " up && " + peer +
                                   "ip route add 239.0.0.0/8 dev " + peer_name;
        if (std::system(script.c_str()) != 0) {
            stop();
            throw std::runtime_error("veth pair set-up failed: " + script);
        }
        // `ip link set up` returns before the kernel puts the link in service: its
        // queue is attached by deferred work, which a loaded machine runs late, and
        // datagrams sent before that are dropped without an error.
        if (!wait_until([&] { return in_service(link_line("", local_name)) && in_service(link_line(peer, peer_name)); })) {
            stop();
            throw std::runtime_error("veth pair " + local_name + " did not come up");
        }
    }

    ~VethPeer() { stop(); }
    VethPeer(const VethPeer&) = delete;
    VethPeer& operator=(const VethPeer&) = delete;

    const std::string& peer_name() const { return peer_name_; }

    // `argv` run inside the peer namespace.
    std::vector<std::string> in_peer_argv(std::vector<std::string> argv) const {
        std::vector<std::string> full = {"nsenter", "-t", std::to_string(pid_), "-n"};
        full.insert(full.end(), argv.begin(), argv.end());
        return full;
    }

    // Runs `fn` on a thread that has joined the peer namespace: the sockets it
    // opens belong there, also after it returns. Answers what `fn` answers.
    template <class Fn>
    auto in_peer(Fn fn) const {
        using Result = decltype(fn());
        Result result{};
        std::string failure;
        std::thread worker([&] {
            const std::string path = "/proc/" + std::to_string(pid_) + "/ns/net";
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) {
                failure = "cannot join " + path;
            } else {
                result = fn();
            }
            if (fd >= 0) ::close(fd);
        });
        worker.join();
        if (!failure.empty()) throw std::runtime_error(failure);
        return result;
    }

private:
    // The link's line of `ip -o link show`, run after `prefix` (empty, or the
    // nsenter words that reach the peer namespace).
    static std::string link_line(const std::string& prefix, const std::string& name) {
        const std::string command = prefix + "ip -o link show dev " + name + " 2>/dev/null";
        std::string out;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[512];
            while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
            ::pclose(pipe);
        }
        return out;
    }
    static bool in_service(const std::string& line) {
        return line.find(" state UP ") != std::string::npos && line.find(" qdisc noop ") == std::string::npos;
    }

    void stop() {
        if (pid_ <= 0) return;
        // The pair goes at once. Left to the peer namespace's end, it would
        // linger until the kernel's deferred namespace cleanup, which a loaded
        // machine runs late: the next test's pair, with the same addresses, would
        // then share them with this one, and its datagrams could leave by the
        // old interface into a namespace nobody reads.
        const std::string drop = "ip link del " + local_name_ + " 2>/dev/null";
        (void)!std::system(drop.c_str());
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    std::string local_name_;
    std::string peer_name_;
    pid_t pid_ = -1;
};

}  // namespace larkspin::test
