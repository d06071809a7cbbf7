#pragma once
// The one reading of web addresses. `parse_url` reads an absolute address by the
// rules of the WHATWG URL Standard as far as they can reject it or decide where it
// leads: scheme, user information, host (IDNA, IPv4 numbers, IPv6) and port. Path,
// query and fragment are kept as written: no text in them makes an address
// invalid. No base address: a relative one fails (`join_url` resolves one).
//
// The steps it is made of (`cut_scheme`, `cut_authority`, `parse_ipv4`,
// `parse_ipv6`) are declared here too, for the readers that must be stricter than
// the Standard (the public-address guard, link texts, log redaction): every reader
// cuts an address at the same places and reads a number host the same way.
#include <array>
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
    std::string username;             // as written; empty when none
    std::string password;             // as written, without its ":"; empty when none
    std::optional<std::string> host;  // serialised; none without an authority, "" for an empty one
    std::optional<std::uint16_t> port;  // none when absent or the scheme's default
    std::string path;                 // as written; "/" for an empty one of a special URL
    std::optional<std::string> query;     // as written, without its "?"
    std::optional<std::string> fragment;  // as written, without its "#"
};

tl::expected<ParsedUrl, UrlFault> parse_url(std::string_view text);

// The address as one text: scheme, "//" and the authority when there is a host,
// path, "?" query and "#" fragment, with controls, spaces and bytes outside
// ASCII percent-encoded. Two addresses that parse alike serialise
// alike (the host lower-cased, a default port dropped), so the text serves as
// an address's identity.
std::string serialise_url(const ParsedUrl& url);

// A URL path as the URL Standard reads it: in a special URL a "\\" separates
// segments as "/" does, and segments that are "." or ".." (also written with
// "%2e" in any case) are resolved, as the HTTP library would resolve them before
// sending. Every other byte is kept as written.
std::string resolved_url_path(std::string_view path, bool special);

// `reference` resolved against the absolute address `base` (RFC 3986, section
// 5.2): a relative playlist entry, a Location header. A reference with a scheme
// of its own stands alone; "//host/x" keeps the base's scheme; "/x" its
// authority; "x" or "../x" is merged with the base's path and its "." and ".."
// segments removed; "?q" keeps the base's path. Spaces, control bytes and bytes
// outside ASCII in the reference are percent-encoded, as the HTTP library would
// have to send them. None when `base` is not an absolute address with an
// authority.
std::optional<std::string> join_url(std::string_view base, std::string_view reference);

// The scheme of an absolute address and what follows its ":": a letter, then
// letters, digits, "+", "-" or ".". None when the text does not start so. Slices
// of `text`, as written.
struct SchemeCut {
    std::string_view scheme;
    std::string_view rest;
};
std::optional<SchemeCut> cut_scheme(std::string_view text) noexcept;

// What follows "scheme://", cut at the delimiters of the URL Standard, as written
// (slices of `rest`; nothing decoded or checked). `backslash_is_slash`: a "\"
// ends the authority as "/" does, the Standard's reading of special schemes.
struct AuthorityCut {
    std::string_view authority;                 // up to the first "/", "?" or "#"
    std::optional<std::string_view> user_info;  // before the authority's last "@"
    std::string_view host;                      // an IPv6 literal keeps its brackets
    std::optional<std::string_view> port;       // after the first ":" outside brackets
    std::string_view path;                      // from the authority's end to "?" or "#"
    std::optional<std::string_view> query;      // after "?", up to "#"
    std::optional<std::string_view> fragment;   // after "#"
};
AuthorityCut cut_authority(std::string_view rest, bool backslash_is_slash) noexcept;

// A port's digits as a number; none for anything but ASCII digits or a value
// above 65535 (leading zeros are allowed). An empty text is no port and also none.
std::optional<std::uint16_t> parse_port(std::string_view digits) noexcept;

// Whether the URL Standard reads the host as an IPv4 address: its last label (one
// trailing dot dropped) is all digits, or "0x" (or "0X") and hex digits.
bool ends_in_a_number(std::string_view host) noexcept;

// The IPv4 address of a host that ends in a number, in network order: one to
// four numbers separated by dots (one trailing dot allowed), each decimal, "0x"
// hexadecimal or "0"-led octal, every one but the last at most 255 and the last
// filling the bytes left ("127.1", "0x7f000001" and "2130706433" are all
// 127.0.0.1). None for anything else.
std::optional<std::array<std::uint8_t, 4>> parse_ipv4(std::string_view host) noexcept;

// An IPv6 literal without its brackets, in network order; none when it is not one
// (a zone id such as "%25eth0" included).
std::optional<std::array<std::uint8_t, 16>> parse_ipv6(std::string_view literal) noexcept;

}  // namespace larkspin::text
