#pragma once
// Real HTTP servers on 127.0.0.1 for tests of the HTTP client and the stream
// sources: nginx serving a folder (ranges as a real server answers them), and a
// small python3 server whose answers go wrong in chosen ways (see
// peers/http_peer.py for its routes). Both stop when the object goes away.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "support/loopback_port.hpp"
#include "support/nginx_conf.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::test {

class PythonHttpPeer {
public:
    // Serves files of `root`. Its output (the address it announces) goes to a
    // folder of its own: roots such as the cached fixture folders are shared by
    // test programs running at once, and a peer reading another's announcement
    // would send its tests to a server that goes away with that other program.
    explicit PythonHttpPeer(const std::filesystem::path& root);
    // "http://127.0.0.1:<port>"; empty when the server did not start.
    const std::string& base() const { return base_; }

private:
    TempDir output_;  // outlives the program writing into it
    std::unique_ptr<Program> program_;
    std::string base_;
};

// python3's own http.server serving `folder`: each file with its length and no
// byte ranges (a Range header is ignored), one log line per request. Its output
// goes under `work`. Stops when the object goes away.
class StaticHttpServer {
public:
    StaticHttpServer(const std::filesystem::path& folder, const std::filesystem::path& work);
    // "http://127.0.0.1:<port>"; empty when the server did not start.
    const std::string& base() const { return base_; }
    // How many GET requests for `path` ("/tone.mp3") it has logged.
    int gets_of(const std::string& path) const;
    // Its log so far, for a failure message.
    std::string log() const;

private:
    std::filesystem::path err_;
    std::unique_ptr<Program> program_;
    std::string base_;
};

class NginxPeer {
public:
    // Serves `folder` from a private configuration under `work`, on a port kept
    // for it while the object lives; a port it still cannot listen on is given
    // up for another, a few times.
    NginxPeer(const std::filesystem::path& folder, const std::filesystem::path& work);
    NginxPeer(const std::filesystem::path& folder, const std::filesystem::path& work, const NginxConfOptions& options);
    // "127.0.0.1:<port>"; 0 when it did not start.
    int port() const { return port_; }
    const std::string& base() const { return base_; }
    // Why the server does not run: how the last try ended, with what nginx said
    // and the tail of its error log; empty while it runs.
    const std::string& failure() const { return failure_; }

private:
    std::optional<ReservedLoopbackPort> port_reserved_;
    std::unique_ptr<Program> program_;
    std::string base_;
    int port_ = 0;
    std::string failure_;
};

}  // namespace larkspin::test
