#pragma once
// Whether an IP address lies outside this machine and the local network: the
// ranges that the public-address guards refuse (text::is_public_http_url for an
// address's host, the HTTP client for the address it connected to).
#include <array>
#include <cstdint>

namespace larkspin::base {

// Refused IPv4 ranges: 0.0.0.0/8, 10/8, 127/8, 169.254/16, 172.16/12,
// 192.168/16, 100.64/10 and 255.255.255.255. `a` is in network order.
bool is_public_ipv4(const std::array<std::uint8_t, 4>& a) noexcept;

// Refused IPv6 addresses: fc00::/7 and fe80::/10; ::ffff:a.b.c.d and
// ::a.b.c.d (:: and ::1 among them) are judged as a.b.c.d. `a` is in network order.
bool is_public_ipv6(const std::array<std::uint8_t, 16>& a) noexcept;

}  // namespace larkspin::base
