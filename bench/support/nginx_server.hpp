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
#include "support/loopback_port.hpp"
#include "support/nginx_conf.hpp"

namespace larkspin::bench {

class NginxServer {
public:
    // With `options.tls_cert` set it serves https (base() still names http).
    NginxServer(const std::filesystem::path& folder, const std::filesystem::path& work,
                test::NginxConfOptions options = {256, "  keepalive_requests 100000;\n  types { application/json json; }\n"}) {
        std::filesystem::create_directories(work);
        const auto port = test::free_loopback_port();
        if (!port) throw std::runtime_error("no free port");
        port_ = *port;
        const auto conf = work / "nginx.conf";
        test::write_nginx_conf(conf, folder, work, port_, options);
        pid_ = spawn_program({"/usr/sbin/nginx", "-p", work.string(), "-c", conf.string(), "-g", "daemon off;"},
                             work / "nginx.out");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!test::accepts_on_loopback(port_)) {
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
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace larkspin::bench
