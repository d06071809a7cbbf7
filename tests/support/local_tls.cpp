/*
 * Builds throwaway certificates by running openssl three times in one folder, and starts a python
 * https server that is handed the resulting files. Both kinds of program get a copy of the test's
 * environment. The certificates must exist before the server is constructed, as their paths go on
 * its command line.
 */
#include "support/local_tls.hpp"

#include <fstream>

#include "support/dirs.hpp"

extern char** environ;

namespace larkspin::test {
namespace {

std::vector<std::string> inherited() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    return env;
}

// Takes the arguments without the program name. File names in them are relative to `folder`, where
// the results are later looked for.
bool openssl(const std::filesystem::path& folder, std::vector<std::string> args) {
    args.insert(args.begin(), "openssl");
    const auto ran = run(Launch{std::move(args), inherited(), folder / "openssl.out", folder / "openssl.err", folder});
    return ran.status == 0;
}

}  // namespace

std::optional<TestCertificates> make_test_certificates(const std::filesystem::path& folder,
                                                       const std::vector<std::string>& names) {
    std::filesystem::create_directories(folder);
    std::string san = "subjectAltName=IP:127.0.0.1";
    for (const auto& name : names) san += ",DNS:" + name;
    // The stream is a temporary that closes at the end of this statement, so the text is on file
    // before openssl reads it.
    std::ofstream(folder / "server.ext") << san << "\nbasicConstraints=CA:FALSE\n";
    const std::string ec = "ec_paramgen_curve:prime256v1";
    // The order matters: the last step signs the request of the second with the key of the first,
    // and && stops at the first failure. The names are given through server.ext at signing, since
    // the request itself carries none. Keys are left unencrypted (-nodes), so no step or server
    // asks for a passphrase.
    const bool made =
        openssl(folder, {"req", "-x509", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout", "ca.key", "-out",
                         "ca.pem", "-days", "2", "-subj", "/CN=Larkspin Test CA", "-addext",
                         "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"}) &&
        openssl(folder, {"req", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout", "server.key", "-out",
                         "server.csr", "-subj", "/CN=" + (names.empty() ? std::string("127.0.0.1") : names.front())}) &&
        openssl(folder, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                         "-out", "server.pem", "-days", "2", "-extfile", "server.ext"});
    if (!made) return std::nullopt;
    return TestCertificates{folder / "ca.pem", folder / "server.pem", folder / "server.key"};
}

PythonHttpsPeer::PythonHttpsPeer(const std::filesystem::path& root, const TestCertificates& certs) {
    Launch launch;
    launch.argv = {"python3", (source_dir() / "tests/support/peers/http_peer.py").string(), root.string(),
                   certs.cert.string(), certs.key.string()};
    launch.env = inherited();
    launch.out = output_.path() / "https_peer_stdout.txt";
    launch.err = output_.path() / "https_peer_stderr.txt";
    program_ = std::make_unique<Program>(std::move(launch));
    const std::string base = program_->wait_for_address(std::chrono::seconds(10));
    const auto colon = base.rfind(':');
    if (colon != std::string::npos) port_ = std::atoi(base.c_str() + colon + 1);
}

}  // namespace larkspin::test
