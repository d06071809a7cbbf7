#pragma once
// Local TLS for tests: a certificate authority of the test's own, made by the
// openssl program, a server certificate it signs for chosen names (and
// 127.0.0.1), and the python peer (peers/http_peer.py) serving https with it.
// Clients trust the CA through http::ClientOptions::ca_file or the test seam.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::test {

struct TestCertificates {
    std::filesystem::path ca;    // the CA certificate (PEM) to trust
    std::filesystem::path cert;  // the server certificate (PEM)
    std::filesystem::path key;   // its private key (PEM)
};

// Makes the CA and a server certificate for `names` and IP 127.0.0.1 under
// `folder`; none when openssl failed (its error is in folder/openssl.err).
std::optional<TestCertificates> make_test_certificates(const std::filesystem::path& folder,
                                                       const std::vector<std::string>& names);

class PythonHttpsPeer {
public:
    // Serves the python peer's routes over https with `certs`; files of `root`.
    // Its output goes to a folder of its own, as PythonHttpPeer's does.
    PythonHttpsPeer(const std::filesystem::path& root, const TestCertificates& certs);
    // The port; 0 when the server did not start.
    int port() const { return port_; }

private:
    TempDir output_;  // outlives the program writing into it
    std::unique_ptr<Program> program_;
    int port_ = 0;
};

}  // namespace larkspin::test
