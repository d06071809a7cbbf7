#pragma once
// Many TCP connections to one port of 127.0.0.1 that never send a byte, as a
// careless or hostile local program holds them, and a look at how many the
// server has closed since. The test process's own soft limit of open files is
// raised to its hard one first, so that the connections fit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace larkspin::test {

class IdleConnections {
public:
    // Opens up to `count` connections; opened() says how many it got.
    IdleConnections(std::uint16_t port, std::size_t count);
    ~IdleConnections();  // closes those still open
    IdleConnections(const IdleConnections&) = delete;
    IdleConnections& operator=(const IdleConnections&) = delete;

    std::size_t opened() const { return fds_.size(); }

    // How many the server has closed (end of stream or reset) so far.
    std::size_t closed_by_server();

    // Closes every connection from this side.
    void close_all();

private:
    std::vector<int> fds_;
    std::vector<bool> seen_closed_;
};

// The soft limit of open files of process `pid` as /proc shows it ("4096",
// "unlimited"); empty when it cannot be read.
std::string soft_open_file_limit(int pid);

// The argument list that starts `argv` under prlimit with these limits of open
// files.
std::vector<std::string> with_open_file_limits(std::vector<std::string> argv, unsigned soft, unsigned hard);

}  // namespace larkspin::test
