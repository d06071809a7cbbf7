#pragma once
// Whether a web address points outside this machine and the local network: the
// test that keeps a public server from steering the player to addresses inside
// the user's network (redirects, playlist entries). A decision on the address
// text alone; nothing is resolved, so a public name that resolves to a private
// address passes here (the HTTP client checks the address it connects to).
//
// The address is read as the HTTP library will read it to connect, and anything
// that two URL readers could read differently is refused rather than guessed
// at, so that no other spelling of a local address slips through.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::text {

// The scheme and host of an absolute address ("scheme://authority..."), cut by
// the one URL reader (url_parse.hpp): the scheme in lower case; a bracketed IPv6
// literal; a numeric IPv4 host in any spelling URL readers accept ("127.1",
// "0x7f000001" and "2130706433" all mean 127.0.0.1); otherwise a name,
// percent-decoded, in lower case, without trailing dots. None for anything that
// does not read cleanly: spaces or control characters anywhere, no "//" right
// after the scheme, a backslash in the authority, more than one "@", a bad port
// or percent escape, an IPv6 zone id, a host that is not plain ASCII letters,
// digits, "-", "_" and ".". Pure.
struct WebHost {
    enum class Kind : std::uint8_t { Ipv4, Ipv6, Name };
    std::string scheme;
    Kind kind = Kind::Name;
    std::string name;               // for Name
    std::string address;            // for Ipv4 ("127.0.0.1") and Ipv6 ("::ffff:127.0.0.1"), as inet_ntop writes it
    bool public_address = false;    // for Ipv4 and Ipv6: outside base::is_public_ipv4 / is_public_ipv6's ranges
    bool loopback = false;          // for Ipv4 and Ipv6: 127/8 or ::1
};
std::optional<WebHost> parse_web_host(std::string_view address);

// True for an http or https address whose host is public: an IP address that
// base::is_public_ipv4 / base::is_public_ipv6 pass, or a name (trailing dots
// removed, compared in lower case) that holds a dot and is neither "localhost"
// nor ends in ".localhost", ".local", ".lan", ".home", ".home.arpa",
// ".internal", ".intranet", ".localdomain" or ".corp". Leading and trailing
// control characters and spaces are dropped first, as URL readers drop them;
// false for anything parse_web_host refuses. Pure.
bool is_public_http_url(std::string_view address);

// The name rule of is_public_http_url on its own: true for a host name (already
// in lower case, without trailing dots) that holds a dot and does not end in one
// of the local suffixes above. Pure.
bool is_public_host_name(std::string_view name);

}  // namespace larkspin::text
