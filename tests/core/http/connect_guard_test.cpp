// The public-only guard refuses a private address before connecting to it: a
// public-looking name mapped to 127.0.0.1 or 10.0.0.1 never reaches the listening
// socket. The cases run inside a network namespace that the test makes (unshare
// -rn), where 10.0.0.1 is a local address, so a failing guard sends nothing out.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/http/client.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace larkspin::http {
namespace {

using namespace std::chrono_literals;

constexpr const char* kInsideMark = "LARKSPIN_TEST_IN_NETNS";

bool inside_namespace() { return std::getenv(kInsideMark) != nullptr; }

// A listening socket on every address of the namespace that never answers; it
// only counts the connections the kernel completed for it.
class CountingListener {
public:
    CountingListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
        socklen_t len = sizeof addr;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd_, 16) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            port_ = ntohs(addr.sin_port);
    }
    ~CountingListener() {
        if (fd_ >= 0) ::close(fd_);
    }
    int port() const { return port_; }
    // Connections completed since the last call.
    int take_connections() {
        int n = 0;
        for (int c; (c = ::accept(fd_, nullptr, nullptr)) >= 0; ++n) ::close(c);
        return n;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(ConnectGuard, PrivateAddressesAreRefusedBeforeConnecting) {
    if (inside_namespace()) GTEST_SKIP() << "the outer half";
    test::TempDir dir;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back(std::string(kInsideMark) + "=1");
    const auto self = std::filesystem::read_symlink("/proc/self/exe").string();
    const auto ran = test::run(
        test::Launch{{"unshare", "-rn", self, "--gtest_filter=ConnectGuardInNamespace.*"}, env, dir.path() / "out",
                     dir.path() / "err"},
        60s);
    if (ran.status != 0 && ran.err.starts_with("unshare:")) GTEST_SKIP() << "no user namespaces here: " << ran.err;
    EXPECT_EQ(ran.status, 0) << ran.out << "\n" << ran.err;
    EXPECT_NE(ran.out.find("[  PASSED  ] 1 test."), std::string::npos) << ran.out;
}

TEST(ConnectGuardInNamespace, RefusesThenControlConnects) {
    if (!inside_namespace()) GTEST_SKIP() << "runs inside the test's network namespace";
    ASSERT_EQ(std::system("ip link set lo up && ip addr add 10.0.0.1/8 dev lo"), 0);
    CountingListener listener;
    ASSERT_NE(listener.port(), 0);
    const std::string port = std::to_string(listener.port());
    const std::string url = "http://img.example.com:" + port + "/cover.jpg";

    for (const std::string address : {"127.0.0.1", "10.0.0.1"}) {
        SCOPED_TRACE(address);
        ClientOptions options;
        options.public_only = true;
        options.wait_timeout = 500ms;
        options.resolve = {"img.example.com:" + port + ":" + address};
        auto refused = Client::create(options)->send(Request{"GET", url, {}, {}});
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().kind, Error::Kind::PrivateAddress);
        EXPECT_NE(refused.error().display().find(address + " is not public"), std::string::npos)
            << refused.error().display();
        EXPECT_EQ(listener.take_connections(), 0);

        // The control: without the guard the same request does reach the listener.
        options.public_only = false;
        auto control = Client::create(options)->send(Request{"GET", url, {}, {}});
        ASSERT_FALSE(control.has_value());
        EXPECT_EQ(control.error().kind, Error::Kind::Timeout);
        EXPECT_EQ(listener.take_connections(), 1);
    }
}

}  // namespace
}  // namespace larkspin::http
