/*
 * Checks podcast addresses on two separate counts, form and reach. parse_url and parse test
 * length, scheme, credentials and host, and resolve_link first joins a feed's link to its base and
 * then sends the result through parse. is_public_http_url and is_public_host judge where a host
 * points and are not called by the form checks, so a caller that needs both must ask for both.
 */
#include "core/podcast/feed/feed_link.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/base/public_address.hpp"
#include "core/base/strings.hpp"
#include "core/text/public_url.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin {

namespace {

// Characters, not bytes: continuation bytes do not start one.
std::size_t link_char_count(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// IPv6 on the feed's own rule: the IPv4-mapped form is judged by the address it
// carries; otherwise only ::, ::1, fc00::/7 and fe80::/10 are local.
bool is_public_feed_ipv6(const std::array<std::uint8_t, 16>& a) {
    const auto zero = [](std::uint8_t b) { return b == 0; };
    if (std::all_of(a.begin(), a.begin() + 10, zero) && a[10] == 0xff && a[11] == 0xff)
        return base::is_public_ipv4({a[12], a[13], a[14], a[15]});
    if (std::all_of(a.begin(), a.end() - 1, zero) && a[15] <= 1) return false;
    // The mask drops the lowest bit, so fc and fd both match.
    if ((a[0] & 0xfe) == 0xfc) return false;
    // fe80::/10 fixes ten bits, so the second byte may run from 80 to bf.
    return !(a[0] == 0xfe && (a[1] & 0xc0) == 0x80);
}

}  // namespace

namespace podcast_link {

bool is_usable(const text::ParsedUrl& url) {
    return (url.scheme == "http" || url.scheme == "https") && url.username.empty() && url.password.empty() &&
           url.host && !url.host->empty();
}

std::optional<text::ParsedUrl> parse_url(std::string_view raw) {
    const std::string_view trimmed = text::trim_white_space(raw);
    if (trimmed.empty() || link_char_count(trimmed) > kMaxLinkChars) return std::nullopt;
    auto url = text::parse_url(trimmed);
    if (!url) return std::nullopt;
    // Links that differ only in their fragment serialise to the same text and so share a key.
    url->fragment.reset();
    if (!is_usable(*url)) return std::nullopt;
    return std::move(*url);
}

std::optional<std::string> parse(std::string_view raw) {
    auto url = parse_url(raw);
    if (!url) return std::nullopt;
    return text::serialise_url(*url);
}

bool is_public_host(std::string_view host) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        const auto v6 = text::parse_ipv6(host.substr(1, host.size() - 2));
        return v6 && is_public_feed_ipv6(*v6);
    }
    if (text::ends_in_a_number(host)) {
        if (const auto v4 = text::parse_ipv4(host)) return base::is_public_ipv4(*v4);
    }
    // Printer.LOCAL. becomes printer.local, so case and trailing dots do not change the suffix
    // test.
    std::string name = base::to_lower_ascii(host);
    while (!name.empty() && name.back() == '.') name.pop_back();
    return text::is_public_host_name(name);
}

bool is_public_http_url(std::string_view raw) {
    // The URL reader drops the C0 controls and spaces around the text itself.
    const auto url = text::parse_url(raw);
    if (!url || (url->scheme != "http" && url->scheme != "https")) return false;
    return url->host && !url->host->empty() && is_public_host(*url->host);
}

}  // namespace podcast_link

namespace feed {

std::optional<std::string> resolve_link(std::string_view raw, std::string_view base) {
    const std::string_view trimmed = text::trim_white_space(raw);
    // An empty link would otherwise resolve to the base itself.
    if (trimmed.empty() || link_char_count(trimmed) > podcast_link::kMaxLinkChars) return std::nullopt;
    auto joined = text::join_url(base, trimmed);
    if (!joined) return std::nullopt;
    // The joined address can be longer than the written link, so parse checks the length again.
    return podcast_link::parse(*joined);
}

}  // namespace feed

}  // namespace larkspin
