// The host a running server shows beside its port is the DLNA server's first
// address. In a namespace of its own with a container bridge listed before the
// LAN link, the first private address of the system list (the bridge's) is not
// that address.
#include "app/mpd/server/mpd_worker.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "app/dlna/ssdp/lan_addresses.hpp"
#include "support/log_capture.hpp"
#include "support/network_namespace.hpp"
#include "support/program.hpp"
#include "support/refused_threads.hpp"
#include "support/wait.hpp"

namespace larkspin::mpd {
namespace {

TEST(MpdWorkerHostOuter, RunsInANetworkNamespaceOfItsOwn) {
    test::expect_passed_in_network_namespace("MpdWorkerHost.*", 1, test::NamespaceSysfs::Own);
}

using MpdWorkerHost = test::OwnNetworkNamespaceTest;

TEST_F(MpdWorkerHost, TheStatusShowsTheDlnaPrimaryAddress) {
    if (!set_up()) return;
    // The kernel registers a veth pair's peer end first, so docker0 lists before eth1.
    ASSERT_EQ(std::system("ip link add eth1 type veth peer name docker0"
                          " && ip addr add 172.17.0.1/16 dev docker0 && ip addr add 192.168.1.10/24 dev eth1"
                          " && ip link set docker0 up && ip link set eth1 up"),
              0);
    for (const char* device : {"eth1", "docker0"}) {
        ASSERT_TRUE(test::wait_until([&] {
            return test::read_text(std::string("/sys/class/net/") + device + "/operstate").starts_with("up");
        })) << device;
    }
    ASSERT_EQ(dlna::primary_address(), "192.168.1.10");

    // The worker's jobs run on the caller: start and status are answered in turn.
    const auto handle = MpdHandle::start_worker([](std::function<void()> job) {
        job();
        return true;
    });
    MpdConfig config;
    config.enabled = true;
    config.port = 0;
    handle->start(framework::AppHandle{}, config);
    const MpdStatus status = handle->status();
    ASSERT_TRUE(status.running) << status.last_error.value_or("");
    EXPECT_EQ(status.bound_address, "192.168.1.10:" + std::to_string(*status.port));
    handle->shut_down();
}

// A fresh process, so that no earlier test has started the server's threads. The
// worker's jobs run in place: the refused threads are the runtime's alone. The
// failure is told as the worker starts, and the server is then gone until the
// program starts again: the status stays the default one, and later starts and
// stops change nothing.
TEST(MpdRuntimeDeathTest, ARuntimeThatCannotStartLeavesTheServerGoneUntilTheProgramStartsAgain) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto& log = test::LogCapture::instance();
            const std::string failed = "error larkspin::mpd: initialising the MPD runtime failed";
            test::refuse_new_threads();
            auto handle = MpdHandle::start_worker([](std::function<void()> job) {
                job();
                return true;
            });
            const bool reported = log.count(failed) == 1;
            const bool gone = handle->status() == MpdStatus{};
            MpdConfig config;
            config.enabled = true;
            config.port = 0;
            handle->start(framework::AppHandle{}, config);
            handle->stop();
            const bool still_gone = handle->status() == MpdStatus{};
            std::_Exit(reported && gone && still_gone && log.count(failed) == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace larkspin::mpd
