/*
 * Checks how local addresses are ranked and ordered for use on the LAN, working on made-up
 * adapters so that no real interface is needed. rank_interface gives one adapter address a rank,
 * where lower is better, and order_lan_addresses uses such ranks to sort a whole list after
 * dropping loopback and IPv6 entries. Addresses are written in host order through ip and handed
 * over in network order, either by htonl or through nip.
 */
#include "app/dlna/ssdp/interface_rank.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>

#include <vector>

#include "app/dlna/ssdp/lan_address_order.hpp"

namespace larkspin::dlna {
namespace {

constexpr std::uint32_t ip(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}

// The same in network byte order, as interface addresses are held.
std::uint32_t nip(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) { return htonl(ip(a, b, c, d)); }

// The first flag says the adapter is up, the second that it is a point-to-point link.
AdapterInfo up(const char* name) { return {name, true, false}; }

TEST(InterfaceRank, AddressClassAndAdapterKind) {
    struct Case {
        const char* what;
        std::uint32_t address;
        AdapterInfo adapter;
        int want;
    };
    const Case cases[] = {
        {"private on a physical adapter", ip(192, 168, 1, 10), up("Ethernet"), 0},
        {"10/8 and 172.16/12 are private too", ip(10, 0, 0, 5), up("eth0"), 0},
        {"the top of 172.16/12", ip(172, 31, 255, 1), up("eth0"), 0},
        {"just past 172.16/12", ip(172, 32, 0, 1), up("eth0"), 1},
        {"public on a physical adapter", ip(203, 0, 113, 5), up("Ethernet"), 1},
        {"192.169 is not private", ip(192, 169, 0, 1), up("Ethernet"), 1},
        {"link-local even on a physical adapter", ip(169, 254, 3, 4), up("Ethernet"), 4},
        {"link-local on a virtual adapter", ip(169, 254, 3, 4), up("docker0"), 4},
        {"WSL switch", ip(172, 20, 0, 1), up("vEthernet (WSL)"), 2},
        {"VPN with a public address", ip(198, 51, 100, 7), up("NordLynx"), 3},
        {"an adapter that is down", ip(192, 168, 1, 10), {"eth0", false, false}, 2},
        {"a point-to-point link", ip(10, 8, 0, 2), {"ppp0", true, true}, 2},
        {"a point-to-point link, public", ip(100, 64, 0, 2), {"isp", true, true}, 3},
        {"capitals match after lower-casing", ip(192, 168, 56, 1), up("VirtualBox Host-Only Network"), 2},
        {"ZeroTier", ip(10, 147, 17, 1), up("ZeroTier One [8056c2e21c]"), 2},
        {"prefix only at the start", ip(192, 168, 1, 2), up("eth-wg"), 0},
        {"a name shorter than a prefix", ip(192, 168, 1, 2), up("w"), 0},
        {"prefix at the start", ip(10, 0, 0, 2), up("wg0"), 2},
        {"container bridge", ip(172, 18, 0, 1), up("br-1a2b3c"), 2},
        {"substring anywhere", ip(10, 0, 0, 2), up("my-openvpn-link"), 2},
        {"wireless", ip(192, 168, 0, 23), up("wlp2s0"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets the same /24 mask, so the differences in rank come from the address and
        // the adapter alone.
        const InterfaceAddr address{htonl(c.address), htonl(ip(255, 255, 255, 0))};
        EXPECT_EQ(rank_interface(AdapterAddress{c.adapter, address}), std::pair(c.want, address));
    }
    // An IPv6 entry gives no candidate.
    EXPECT_EQ(rank_interface(AdapterAddress{up("eth0"), std::nullopt}), std::nullopt);
}

TEST(LanAddressOrder, DropsLoopbackAndIpv6AndKeepsSystemOrderWithinARank) {
    const auto v4 = [](const char* name, bool is_up, std::uint32_t address, std::uint32_t mask) {
        return AdapterAddress{AdapterInfo{name, is_up, false}, InterfaceAddr{address, mask}};
    };
    const std::uint32_t c24 = nip(255, 255, 255, 0);
    // The link-local entry stands before the better ones on purpose, so a result that merely kept
    // the input order would fail.
    const std::vector<AdapterAddress> entries = {
        v4("lo", true, nip(127, 0, 0, 1), nip(255, 0, 0, 0)),
        v4("lo", true, nip(127, 0, 1, 1), nip(255, 0, 0, 0)),
        AdapterAddress{up("eth0"), std::nullopt},  // an IPv6 address of eth0
        v4("eth0", true, nip(169, 254, 3, 4), nip(255, 255, 0, 0)),
        v4("vEthernet (WSL)", true, nip(172, 20, 0, 1), nip(255, 255, 240, 0)),
        v4("eth0", true, nip(192, 168, 1, 10), c24),
        v4("tun0", true, nip(10, 8, 0, 2), c24),
        v4("eth1", true, nip(203, 0, 113, 5), c24),
        v4("eth2", true, nip(10, 0, 0, 7), nip(255, 0, 0, 0)),
        v4("eth3", false, nip(192, 168, 9, 1), c24),
    };
    // Ranks run 0, 0, 1, 2, 2, 2, 4, and equal ranks keep their input order: the WSL switch, then
    // tun0, then eth3. The adapter that is down is moved back but not dropped, and eth0's
    // link-local address goes last although its other address comes first.
    const std::vector<InterfaceAddr> want = {
        {nip(192, 168, 1, 10), c24},
        {nip(10, 0, 0, 7), nip(255, 0, 0, 0)},
        {nip(203, 0, 113, 5), c24},
        {nip(172, 20, 0, 1), nip(255, 255, 240, 0)},
        {nip(10, 8, 0, 2), c24},
        {nip(192, 168, 9, 1), c24},
        {nip(169, 254, 3, 4), nip(255, 255, 0, 0)},
    };
    EXPECT_EQ(order_lan_addresses(entries), want);

    const std::vector<AdapterAddress> only_loopback_and_v6 = {v4("lo", true, nip(127, 0, 0, 1), nip(255, 0, 0, 0)),
                                                              AdapterAddress{up("eth0"), std::nullopt}};
    // With nothing usable the result is an empty list, which is the input that makes the
    // announcer's start fail.
    EXPECT_TRUE(order_lan_addresses(only_loopback_and_v6).empty());
}

TEST(LanAddressOrder, WritesDottedQuads) {
    EXPECT_EQ(dotted_quad(nip(192, 168, 1, 10)), "192.168.1.10");
    EXPECT_EQ(dotted_quad(0), "0.0.0.0");
    EXPECT_EQ(dotted_quad(nip(255, 255, 255, 255)), "255.255.255.255");
}

}  // namespace
}  // namespace larkspin::dlna
