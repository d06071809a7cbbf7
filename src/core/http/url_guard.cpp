/*
 * Decides which addresses pass the public-only rule, once on the URL text and once on a numeric
 * IP. Both tests defer to the shared public-address checks and add loopback only when the caller
 * allows it.
 */
#include "core/http/url_guard.hpp"

#include <arpa/inet.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/base/public_address.hpp"
#include "core/http/client.hpp"
#include "core/text/http_url.hpp"
#include "core/text/public_url.hpp"

namespace larkspin::http {
namespace {

bool is_loopback_v4(const std::array<std::uint8_t, 4>& a) noexcept { return a[0] == 127; }

bool is_loopback_v6(const std::array<std::uint8_t, 16>& a) noexcept {
    for (std::size_t i = 0; i < 15; ++i)
        if (a[i] != 0) return false;
    return a[15] == 1;
}

}  // namespace

bool is_allowed_public_url(std::string_view url, bool allow_loopback) {
    if (text::is_public_http_url(url)) return true;
    // Reached only after the public test said no, so without the loopback allowance the answer is
    // final.
    if (!allow_loopback || !text::has_http_scheme(url)) return false;
    const auto host = text::parse_web_host(url);
    if (!host) return false;
    // A name is not resolved here; "localhost" is the one name the allowance adds.
    if (host->kind == text::WebHost::Kind::Name) return host->name == "localhost";
    return host->public_address || host->loopback;
}

bool is_public_ip_text(std::string_view ip, bool allow_loopback) noexcept {
    // inet_pton takes a null-terminated string and only a numeric address, so a host name fails
    // both parses and is refused.
    const std::string text(ip);
    std::array<std::uint8_t, 4> v4{};
    if (::inet_pton(AF_INET, text.c_str(), v4.data()) == 1)
        return base::is_public_ipv4(v4) || (allow_loopback && is_loopback_v4(v4));
    std::array<std::uint8_t, 16> v6{};
    if (::inet_pton(AF_INET6, text.c_str(), v6.data()) == 1) {
        if (allow_loopback && is_loopback_v6(v6)) return true;
        // ::ffff:127.0.0.1 is judged as the IPv4 address.
        static constexpr std::uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        if (allow_loopback && std::memcmp(v6.data(), kMapped, 12) == 0 && v6[12] == 127) return true;
        return base::is_public_ipv6(v6);
    }
    return false;
}

}  // namespace larkspin::http
