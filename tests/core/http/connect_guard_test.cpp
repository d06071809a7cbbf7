// The public-only guard refuses a private address before connecting to it: a
// public-looking name mapped to 127.0.0.1 or 10.0.0.1 never reaches the listening
// socket. The cases run inside a network namespace that the test makes (unshare
// -rn), where 10.0.0.1 is a local address, so a failing guard sends nothing out.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/http/client.hpp"
#include "support/counting_listener.hpp"
#include "support/network_namespace.hpp"

namespace larkspin::http {
namespace {

using namespace std::chrono_literals;

using test::CountingListener;

TEST(ConnectGuard, PrivateAddressesAreRefusedBeforeConnecting) {
    test::expect_passed_in_network_namespace("ConnectGuardInNamespace.*", 1);
}

TEST(ConnectGuardInNamespace, RefusesThenControlConnects) {
    if (!test::inside_network_namespace()) GTEST_SKIP() << "runs inside the test's network namespace";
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
