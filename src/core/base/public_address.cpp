#include "core/base/public_address.hpp"

#include <algorithm>

namespace larkspin::base {

bool is_public_ipv4(const std::array<std::uint8_t, 4>& a) noexcept {
    if (a == std::array<std::uint8_t, 4>{255, 255, 255, 255}) return false;
    if (a[0] == 0 || a[0] == 10 || a[0] == 127) return false;
    if ((a[0] == 169 && a[1] == 254) || (a[0] == 192 && a[1] == 168)) return false;
    if (a[0] == 172 && a[1] >= 16 && a[1] <= 31) return false;
    if (a[0] == 100 && a[1] >= 64 && a[1] <= 127) return false;
    return true;
}

bool is_public_ipv6(const std::array<std::uint8_t, 16>& a) noexcept {
    const auto zero = [](std::uint8_t b) { return b == 0; };
    // The IPv4-mapped (::ffff:a.b.c.d) and IPv4-compatible (::a.b.c.d) forms are
    // judged as the IPv4 address they carry; :: and ::1 fall under that rule too.
    if (std::all_of(a.begin(), a.begin() + 10, zero) &&
        ((a[10] == 0xff && a[11] == 0xff) || (a[10] == 0 && a[11] == 0)))
        return is_public_ipv4({a[12], a[13], a[14], a[15]});
    if ((a[0] & 0xfe) == 0xfc) return false;                                                       // fc00::/7
    if (a[0] == 0xfe && (a[1] & 0xc0) == 0x80) return false;                                       // fe80::/10
    return true;
}

}  // namespace larkspin::base
