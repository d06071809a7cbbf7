/*
 * Opens silent connections one by one and keeps their descriptors, with a parallel list of flags
 * for those the server has ended. Polling for closed connections never blocks, so a test can
 * repeat it while it waits. Two further helpers read a process's limit of open files from /proc
 * and start a program under chosen limits.
 */
#include "support/idle_connections.hpp"

#include "support/line_socket.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace larkspin::test {
namespace {

void raise_own_open_file_limit() {
    rlimit limit{};
    // A process may raise its soft limit up to the hard one without privileges. If that fails, the
    // connections that do not fit are simply missing from opened().
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

// Returns a connected descriptor that the caller must close, or -1 with nothing left open.
int connect_idle(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // A listener whose queue is full must not hold the test for good.
    timeval bound{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    if (!connect_to_loopback(fd, port)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

IdleConnections::IdleConnections(std::uint16_t port, std::size_t count) {
    raise_own_open_file_limit();
    fds_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const int fd = connect_idle(port);
        // Stops at the first failure and keeps the connections made so far, so a test compares
        // opened() with the count it asked for.
        if (fd < 0) break;
        fds_.push_back(fd);
    }
    seen_closed_.assign(fds_.size(), false);
}

IdleConnections::~IdleConnections() { close_all(); }

std::size_t IdleConnections::closed_by_server() {
    std::size_t closed = 0;
    for (std::size_t i = 0; i < fds_.size(); ++i) {
        if (!seen_closed_[i]) {
            pollfd readable{fds_[i], POLLIN, 0};
            char byte;
            // The zero timeout asks without waiting. A recv of 0 is the end of the stream and a
            // negative one an error such as a reset; a byte received means that the connection is
            // still open. Once set, the flag keeps the connection counted and it is not polled
            // again.
            if (::poll(&readable, 1, 0) == 1 && ::recv(fds_[i], &byte, 1, MSG_DONTWAIT) <= 0) seen_closed_[i] = true;
        }
        if (seen_closed_[i]) ++closed;
    }
    return closed;
}

// Emptying the lists lets the destructor run after an explicit call without closing the same
// descriptor numbers twice. Both counts are zero from then on.
void IdleConnections::close_all() {
    for (const int fd : fds_) ::close(fd);
    fds_.clear();
    seen_closed_.clear();
}

std::string soft_open_file_limit(int pid) {
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(limits, line);) {
        if (!line.starts_with("Max open files")) continue;
        // What follows the label is the soft limit, the hard limit and the unit, so for "1024
        // 524288 files" the first field read is "1024".
        std::istringstream fields(line.substr(std::string("Max open files").size()));
        std::string soft;
        fields >> soft;
        return soft;
    }
    return {};
}

std::vector<std::string> with_open_file_limits(std::vector<std::string> argv, unsigned soft, unsigned hard) {
    // Limits 64 and 128 give "prlimit --nofile=64:128 -- program ...". The "--" ends prlimit's own
    // options, so those in argv reach the program.
    std::vector<std::string> wrapped{"prlimit", "--nofile=" + std::to_string(soft) + ":" + std::to_string(hard), "--"};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
}

}  // namespace larkspin::test
