#include "app/dlna/ssdp/lan_addresses.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/dlna/ssdp/lan_address_order.hpp"
#include "support/network_namespace.hpp"
#include "support/program.hpp"
#include "support/wait.hpp"

namespace larkspin::dlna {
namespace {

std::string operstate(const std::string& device) { return test::read_text("/sys/class/net/" + device + "/operstate"); }

std::vector<std::string> dotted(const std::vector<InterfaceAddr>& list) {
    std::vector<std::string> out;
    for (const InterfaceAddr& a : list) out.push_back(dotted_quad(a.ip) + "/" + dotted_quad(a.netmask));
    return out;
}

TEST(LanIpv4Addrs, RanksTheInterfacesOfANamespace) {
    test::expect_passed_in_network_namespace("LanIpv4AddrsInNamespace.*", 1, test::NamespaceSysfs::Own);
}

// A namespace holds only what the test makes: veth pairs with chosen names and
// states, and a tun device held open here (up, with no link-layer header).
TEST(LanIpv4AddrsInNamespace, OrdersEveryKindOfInterface) {
    if (!test::inside_network_namespace()) GTEST_SKIP() << "runs inside the test's network namespace";
    ASSERT_EQ(std::system("ip link set lo up"
                          " && ip link add eth1 type veth peer name eth2"
                          " && ip addr add 192.168.1.10/24 dev eth1 && ip addr add 203.0.113.5/24 dev eth2"
                          " && ip addr add 169.254.3.4/16 dev eth2 && ip link set eth1 up && ip link set eth2 up"
                          " && ip link add docker0 type veth peer name lan5"
                          " && ip addr add 172.17.0.1/16 dev docker0 && ip addr add 10.1.2.3/8 dev lan5"
                          " && ip link set docker0 up && ip link set lan5 up"),
              0);
    const int tun = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    ASSERT_GE(tun, 0) << std::strerror(errno);
    ifreq request{};
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::strncpy(request.ifr_name, "isp0", IFNAMSIZ - 1);
    ASSERT_EQ(::ioctl(tun, TUNSETIFF, &request), 0) << std::strerror(errno);
    // eth3's peer stays down, so eth3 has no carrier.
    ASSERT_EQ(std::system("ip addr add 10.8.0.1/24 dev isp0 && ip link set isp0 up"
                          " && ip link add eth3 type veth peer name eth4"
                          " && ip addr add 192.168.7.1/24 dev eth3 && ip link set eth3 up"
                          " && ip addr add 192.168.8.1/24 dev eth4"
                          " && ip -6 addr add fd00::1/64 dev lan5"),
              0);
    // The kernel settles operational states a moment after the links come up.
    for (const char* device : {"eth1", "eth2", "docker0", "lan5"}) {
        ASSERT_TRUE(test::wait_until([&] { return operstate(device).starts_with("up"); })) << device;
    }
    ASSERT_TRUE(test::wait_until([] { return operstate("eth3").starts_with("lowerlayerdown"); }));
    EXPECT_TRUE(operstate("isp0").starts_with("unknown"));

    const std::vector<std::string> want = {
        "192.168.1.10/255.255.255.0",  // private, physical
        "10.1.2.3/255.0.0.0",          // private, physical
        "203.0.113.5/255.255.255.0",   // public, physical
        "172.17.0.1/255.255.0.0",      // a container bridge's name
        "10.8.0.1/255.255.255.0",      // up, but a link without a hardware header
        // The kernel registers a veth pair's peer end first, so eth4 lists before eth3.
        "192.168.8.1/255.255.255.0",  // administratively down
        "192.168.7.1/255.255.255.0",  // no carrier
        "169.254.3.4/255.255.0.0",    // link-local, last
    };
    EXPECT_EQ(dotted(lan_ipv4_addrs()), want);
    ::close(tun);
}

}  // namespace
}  // namespace larkspin::dlna
