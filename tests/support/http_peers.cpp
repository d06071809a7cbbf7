/*
 * Starts the HTTP servers as child programs and works out the base address that tests put before
 * their paths. The two Python servers announce their own address, which the constructor waits for.
 * Nginx is given a reserved port instead and is checked until its own process listens there. In
 * each class an empty base address means that the server did not start, so tests look at it first.
 */
#include "support/http_peers.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "support/dirs.hpp"
#include "support/loopback_port.hpp"
#include "support/nginx_conf.hpp"
#include "support/wait.hpp"

extern char** environ;

namespace larkspin::test {
namespace {

std::vector<std::string> inherited_env() {
    std::vector<std::string> env;
    // The list of environ ends with a null pointer; each entry is one "NAME=value" string, copied
    // whole.
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    return env;
}

}  // namespace

PythonHttpPeer::PythonHttpPeer(const std::filesystem::path& root) {
    Launch launch;
    launch.argv = {"python3", (source_dir() / "tests/support/peers/http_peer.py").string(), root.string()};
    launch.env = inherited_env();
    launch.out = output_.path() / "peer_stdout.txt";
    launch.err = output_.path() / "peer_stderr.txt";
    program_ = std::make_unique<Program>(std::move(launch));
    // The address may come with its line end, which is cut off below so that a path can be
    // appended to it. An empty address passes through unchanged.
    base_ = program_->wait_for_address(std::chrono::seconds(10));
    while (!base_.empty() && (base_.back() == '\n' || base_.back() == '\r')) base_.pop_back();
}

StaticHttpServer::StaticHttpServer(const std::filesystem::path& folder, const std::filesystem::path& work)
    : err_(work / "server.err") {
    std::filesystem::create_directories(work);
    // Port 0: the system picks a free one, and the server prints its address.
    program_ = std::make_unique<Program>(Launch{{"/usr/bin/python3", "-u", "-m", "http.server", "0", "--bind",
                                                 "127.0.0.1", "--directory", folder.string()},
                                                program_env(work / "server"), work / "server.out", err_});
    // The -u above leaves python3's output unbuffered, so the address is written at once instead
    // of staying in a buffer while this waits.
    const std::string address = program_->wait_for_address(std::chrono::seconds(10));
    base_ = address.substr(0, address.find('/', std::strlen("http://")));
}

int StaticHttpServer::gets_of(const std::string& path) const {
    const std::string text = read_text(err_);
    // Matches the start of the quoted request line, as in "GET /tone.mp3 HTTP/1.1". The closing
    // space keeps "/tone.mp3" from also counting "/tone.mp3?x=1".
    const std::string line = "\"GET " + path + " ";
    int n = 0;
    for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
}

std::string StaticHttpServer::log() const { return read_text(err_); }

NginxPeer::NginxPeer(const std::filesystem::path& folder, const std::filesystem::path& work)
    : NginxPeer(folder, work,
                {64, "  default_type application/octet-stream;\n"
                     "  types { audio/mpeg mp3; audio/flac flac; audio/ogg ogg; }\n"}) {}

NginxPeer::NginxPeer(const std::filesystem::path& folder, const std::filesystem::path& work,
                     const NginxConfOptions& options) {
    std::filesystem::create_directories(work);
    // Stands as the reason if no try gets a port; a failed start replaces it and a good one clears
    // it.
    failure_ = "no free port on 127.0.0.1 for nginx";
    // A filled base_ is the sign of success that ends the loop before its five tries are used up.
    for (int attempt = 0; attempt < 5 && base_.empty(); ++attempt) {
        // Drops the reservation of the try before, then takes a new one. The one that works stays
        // in the member for as long as the server runs.
        port_reserved_.emplace();
        const int port = port_reserved_->port();
        if (port == 0) continue;
        const auto conf = work / "nginx.conf";
        write_nginx_conf(conf, folder, work, port, options);
        Launch launch;
        // With "daemon off;" nginx stays the process started here, so pid() is its master's and
        // exit_status() tells of nginx itself.
        launch.argv = {"/usr/sbin/nginx", "-p", work.string(), "-c", conf.string(), "-g", "daemon off;"};
        launch.env = inherited_env();
        launch.out = work / "stdout.txt";
        launch.err = work / "stderr.txt";
        // Local to this try: a program that fails is destroyed before the next try changes the
        // reservation and rewrites nginx.conf.
        auto program = std::make_unique<Program>(std::move(launch));
        // Up once its own master listens on the port, not another server that bound it.
        const auto listening = [&] { return listens_on_loopback(program->pid(), port); };
        // An exit ends the wait too, so a server that fails at once does not cost the full ten
        // seconds. The wait is therefore true in both cases, and the state is looked at again
        // after it.
        const bool up = wait_until([&] { return listening() || program->exit_status().has_value(); },
                                   std::chrono::seconds(10)) &&
                        !program->exit_status().has_value() && listening();
        if (up) {
            program_ = std::move(program);
            base_ = std::string(options.tls_cert.empty() ? "http" : "https") + "://127.0.0.1:" + std::to_string(port);
            port_ = port;
            failure_.clear();
        } else {
            // Taken as text now, because the program is gone once this try ends.
            failure_ = "nginx did not accept connections on 127.0.0.1:" + std::to_string(port) + ": " +
                       program->report() + "\n--- error.log ---\n" + read_tail(work / "error.log");
        }
    }
}

}  // namespace larkspin::test
