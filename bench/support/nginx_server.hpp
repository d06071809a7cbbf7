#pragma once
// An nginx of the system serving one folder on 127.0.0.1 for a benchmark: its own
// configuration under a work folder, started in the constructor (which returns
// once the port accepts connections) and stopped in the destructor. Keep-alive is
// left on, as a real API server answers.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/child_process.hpp"
#include "support/nginx_conf.hpp"

namespace larkspin::bench {

class NginxServer {
public:
    // With `options.tls_cert` set it serves https (base() still names http).
    NginxServer(const std::filesystem::path& folder, const std::filesystem::path& work,
                test::NginxConfOptions options = {256, "  keepalive_requests 100000;\n  types { application/json json; }\n"}) {
        std::filesystem::create_directories(work);
        port_ = free_port();
        const auto conf = work / "nginx.conf";
        test::write_nginx_conf(conf, folder, work, port_, options);
        pid_ = spawn_program({"/usr/sbin/nginx", "-p", work.string(), "-c", conf.string(), "-g", "daemon off;"},
                             work / "nginx.out");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!accepts()) {
            if (std::chrono::steady_clock::now() >= deadline) {
                stop_program(pid_, std::chrono::seconds(2));
                throw std::runtime_error("nginx did not listen (see " + (work / "nginx.out").string() + ")");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~NginxServer() { stop_program(pid_, std::chrono::seconds(5)); }
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }

private:
    static sockaddr_in loopback(int port) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        return addr;
    }
    // A port the system handed out a moment ago; nginx takes it next.
    static int free_port() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr = loopback(0);
        socklen_t len = sizeof addr;
        const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
        if (fd >= 0) ::close(fd);
        if (!ok) throw std::runtime_error("no free port");
        return ntohs(addr.sin_port);
    }
    bool accepts() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in addr = loopback(port_);
        const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
        if (fd >= 0) ::close(fd);
        return ok;
    }

    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace larkspin::bench
