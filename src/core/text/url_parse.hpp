#pragma once
// Reading an absolute address by the rules of the WHATWG URL Standard as far as
// they can reject it or decide where it leads: scheme, user information, host
// (IDNA, IPv4 numbers, IPv6) and port. Path, query and fragment are skipped: no
// text in them makes an address invalid. No base address: a relative one fails.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace larkspin::text {

// Why a text is not an absolute URL.
enum class UrlFault : std::uint8_t {
    RelativeWithoutBase,
    EmptyHost,
    InvalidPort,
    InvalidIpv4,
    InvalidIpv6,
    InvalidDomainCharacter,
    InvalidInternationalDomain,
};

// The fault in plain words ("relative URL without a base", "empty host", ...).
std::string_view url_fault_text(UrlFault fault);

struct ParsedUrl {
    std::string scheme;               // ASCII lower case
    bool special = false;             // ftp, file, http, https, ws or wss
    std::optional<std::string> host;  // serialised; none without an authority, "" for an empty one
    std::optional<std::uint16_t> port;  // none when absent or the scheme's default
};

tl::expected<ParsedUrl, UrlFault> parse_url(std::string_view text);

}  // namespace larkspin::text
