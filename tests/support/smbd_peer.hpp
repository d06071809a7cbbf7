#pragma once
// A real smbd on 127.0.0.1 for tests, from a private configuration under a work
// folder (see smbd_conf.hpp), with one account: the test's user and `password`.
// Stops when the object goes away; stop() and start() again on the same port
// stand for a server that went away and came back. A server that could not
// start says why (failure()), for the test's set-up to fail with.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/at_exit.hpp"
#include "support/loopback_port.hpp"
#include "support/program.hpp"
#include "support/smbd_conf.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::test {

class SmbdPeer {
public:
    SmbdPeer(const std::filesystem::path& work, std::vector<SmbdShare> shares, std::string password);
    ~SmbdPeer();
    SmbdPeer(const SmbdPeer&) = delete;
    SmbdPeer& operator=(const SmbdPeer&) = delete;

    bool running() const { return program_ != nullptr; }
    // Why the server does not run: the account smbpasswd could not add, or how
    // smbd ended or did not answer, with what it said; empty while it runs and
    // after a stop().
    const std::string& failure() const { return failure_; }
    int port() const { return port_; }
    // "127.0.0.1:<port>", as the server field of a source.
    std::string endpoint() const { return "127.0.0.1:" + std::to_string(port_); }
    const std::string& user() const { return user_; }
    const std::string& password() const { return password_; }

    void stop();
    // Starts the server again on its port; whether it accepts connections (if
    // not, failure() says why).
    bool start();

private:
    std::filesystem::path work_;
    TempDir sockets_{short_plain_base()};  // a socket path has room for 107 bytes
    std::filesystem::path conf_;
    std::unique_ptr<Program> program_;
    std::optional<AtExit> at_exit_;
    std::optional<ReservedLoopbackPort> port_reserved_;
    int port_ = 0;
    std::string user_;
    std::string password_;
    bool account_added_ = false;
    std::string failure_;
};

}  // namespace larkspin::test
