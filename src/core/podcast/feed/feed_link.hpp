#pragma once
// The check every podcast address passes before it is stored or fetched: a feed
// link, a redirect target, an address the user typed. An address passes as its
// normalised serialisation without fragment, which is also the text its key is
// made of.
#include <optional>
#include <string>
#include <string_view>

#include "core/text/url_parse.hpp"

namespace larkspin::podcast_link {

inline constexpr std::size_t kMaxLinkChars = 2048;

// Scheme http or https, no user name or password, a non-empty host.
bool is_usable(const text::ParsedUrl& url);

// Trimmed, 1 to 2048 characters, absolute, usable: the parsed address without
// its fragment. None otherwise.
std::optional<text::ParsedUrl> parse_url(std::string_view text);

// The same, as its serialised text.
std::optional<std::string> parse(std::string_view text);

// Whether a podcast address points outside this machine and the local network,
// on the podcast fetch's own host rule: the text read as a URL (C0 controls and
// spaces around it dropped), scheme http or https, and then by its host. An IPv4
// address passes base::is_public_ipv4; an IPv4-mapped IPv6 address is judged by
// the address it carries, any other IPv6 address is public unless it is ::, ::1
// or in fc00::/7 or fe80::/10; a name (trailing dots removed) is public when it
// holds a dot and does not end in one of the local suffixes, whatever else it
// holds. False for a text that is no URL or has no host. Pure.
bool is_public_http_url(std::string_view text);

// The host rule above for a host as the URL reader serialises it: IPv6 in
// brackets, IPv4 in dotted decimal, a name in lower case. Pure.
bool is_public_host(std::string_view host);

}  // namespace larkspin::podcast_link

namespace larkspin::feed {

// A link written in a feed, resolved against the feed's own address and checked.
std::optional<std::string> resolve_link(std::string_view text, std::string_view base);

}  // namespace larkspin::feed
