#pragma once
// Whether a web address points outside this machine and the local network: the
// test that keeps a public server from steering the player to addresses inside
// the user's network (redirects, playlist entries). A decision on the address
// text alone; nothing is resolved, so a public name that resolves to a private
// address passes here.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::base {

// The scheme and host of an absolute address ("scheme://authority..."), read the
// way URL parsers read them: the scheme in lower case; a bracketed IPv6 literal;
// a numeric IPv4 host in any spelling parsers accept ("127.1", "0x7f000001" and
// "2130706433" all mean 127.0.0.1); otherwise a name, percent-decoded, in lower
// case, without trailing dots. None for anything that does not parse cleanly:
// spaces or control characters anywhere, a backslash in the authority, more than
// one "@", a bad port or percent escape, a host that is not plain ASCII letters,
// digits, "-", "_" and ".". Pure.
struct WebHost {
    enum class Kind : std::uint8_t { Ipv4, Ipv6, Name };
    std::string scheme;
    Kind kind = Kind::Name;
    std::string name;               // for Name
    bool public_address = false;    // for Ipv4 and Ipv6: outside the refused ranges below
    bool loopback = false;          // for Ipv4 and Ipv6: 127/8 or ::1
};
std::optional<WebHost> parse_web_host(std::string_view address);

// True for an http or https address whose host is public: an IPv4 address
// outside the loopback, private, link-local, shared and other local ranges; an
// IPv6 address that is not unspecified, loopback, unique-local (fc00::/7) or
// link-local (fe80::/10), with IPv4-mapped addresses judged as IPv4; or a name
// (trailing dots removed, compared in lower case) that holds a dot and is neither
// "localhost" nor ends in ".localhost", ".local", ".lan", ".home", ".home.arpa",
// ".internal", ".intranet", ".localdomain" or ".corp". Numeric hosts are read the
// way URL parsers read them ("127.1", "0x7f000001" and "2130706433" all mean
// 127.0.0.1). False for anything else, including addresses that do not parse
// cleanly (spaces or control characters inside, backslashes in the host part,
// hosts that are not plain ASCII), so that no other spelling of a local address
// slips through. Pure.
bool is_public_http_url(std::string_view address);

// Refused IPv4 ranges: 0.0.0.0/8, 10/8, 127/8, 169.254/16, 172.16/12,
// 192.168/16, 100.64/10 and 255.255.255.255. `a` is in network order.
bool is_public_ipv4(const std::array<std::uint8_t, 4>& a) noexcept;

// Refused IPv6 addresses: ::, ::1, fc00::/7 and fe80::/10; ::ffff:a.b.c.d is
// judged as a.b.c.d. `a` is in network order.
bool is_public_ipv6(const std::array<std::uint8_t, 16>& a) noexcept;

}  // namespace larkspin::base
