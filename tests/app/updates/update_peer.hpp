#pragma once
// The https peer the updater tests talk to: one per test suite, serving a
// folder of manifests and releases, trusted through the client test seam.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/http/test_network.hpp"
#include "support/local_tls.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::test {

class UpdatePeerSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir();
        if (auto made = make_test_certificates(dir->path() / "tls", {"localhost"})) {
            certs = new TestCertificates(*made);
            peer = new PythonHttpsPeer(dir->path() / "www", *certs);
        }
    }
    static void TearDownTestSuite() {
        delete peer;
        delete certs;
        delete dir;
        peer = nullptr;
        certs = nullptr;
        dir = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(peer, nullptr) << "openssl could not make the test certificates";
        ASSERT_NE(peer->port(), 0) << "the https peer did not start";
        http::TestNetwork n;
        n.allow_loopback = true;
        n.ca_file = certs->ca.string();
        network = std::make_unique<http::ScopedTestNetwork>(n);
    }
    void TearDown() override { network.reset(); }

    static std::string base() { return "https://127.0.0.1:" + std::to_string(peer->port()); }
    // A file the peer serves under /file/<name>.
    static void serve(const std::string& name, const std::string& bytes) {
        const auto p = www() / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    static void unserve(const std::string& name) { std::filesystem::remove(www() / name); }
    static std::filesystem::path www() { return dir->path() / "www"; }

    std::unique_ptr<http::ScopedTestNetwork> network;
    static inline TempDir* dir = nullptr;
    static inline TestCertificates* certs = nullptr;
    static inline PythonHttpsPeer* peer = nullptr;
};

}  // namespace larkspin::test
