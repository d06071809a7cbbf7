/*
 * Gives base_url a configured URL and the local address of a request, and expects the configured
 * URL when that address is absent or all zeros and otherwise a URL that names the address.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/dlna/http/base_url.hpp"
#include "app/dlna/server/dlna_state.hpp"

namespace larkspin {
namespace {

using dlna::http::LocalAddr;

LocalAddr v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, std::uint16_t port) {
    LocalAddr local;
    local.bytes[0] = a;
    local.bytes[1] = b;
    local.bytes[2] = c;
    local.bytes[3] = d;
    local.port = port;
    return local;
}

// Bytes not given keep their initial value, so an empty list leaves the address as LocalAddr
// creates it.
LocalAddr v6(std::vector<std::uint8_t> bytes, std::uint16_t port) {
    LocalAddr local;
    local.is_v6 = true;
    std::copy(bytes.begin(), bytes.end(), local.bytes.begin());
    local.port = port;
    return local;
}

TEST(DlnaBaseUrl, TheAddressTheRequestReached) {
    dlna::DlnaState state;
    state.base_url = "http://192.168.1.5:8200";
    struct Case {
        std::optional<LocalAddr> local;
        std::string url;
    };
    // The addresses of zeros carry port 9, which would show if they were used. An IPv4 address
    // mapped into IPv6 is written in dotted form; a real IPv6 address gets brackets, with its
    // zeros shortened.
    const std::vector<Case> cases = {
        {std::nullopt, "http://192.168.1.5:8200"},
        {v4(0, 0, 0, 0, 9), "http://192.168.1.5:8200"},
        {v6({}, 9), "http://192.168.1.5:8200"},
        {v4(127, 0, 0, 1, 8200), "http://127.0.0.1:8200"},
        {v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 10, 9, 0, 1}, 8200), "http://10.9.0.1:8200"},
        {v6({0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0x02, 0x11, 0x22, 0xff, 0xfe, 0x33, 0x44, 0x55}, 8200),
         "http://[fe80::211:22ff:fe33:4455]:8200"},
    };
    for (const auto& c : cases) EXPECT_EQ(dlna::http::base_url(state, c.local), c.url);
}

}  // namespace
}  // namespace larkspin
