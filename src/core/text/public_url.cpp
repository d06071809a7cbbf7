/*
 * Reads a web address in stages and gives none at the first doubtful one: unwanted bytes, then the
 * scheme, then the authority, then the host itself. The host ends up as an IPv6 literal, an IPv4
 * number or a name, and that kind decides how it is judged: addresses by their range, names by
 * their dots and suffixes. The name rule relies on lower case and removed trailing dots, which is
 * how classify_host leaves a name.
 */
#include "core/text/public_url.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>

#include "core/base/public_address.hpp"
#include "core/base/strings.hpp"
#include "core/text/percent.hpp"
#include "core/text/url_parse.hpp"

namespace larkspin::text {
namespace {

// Each entry starts with a dot, so only whole labels match: "nas.lan" is local, "nas.milan" is
// not.
constexpr std::array<std::string_view, 9> kLocalNameSuffixes = {
    ".localhost", ".local", ".lan", ".home", ".home.arpa", ".internal", ".intranet", ".localdomain", ".corp",
};
// A port written with more digits than this is not read the same way everywhere.
constexpr std::size_t kPortMaxDigits = 5;

bool is_host_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

std::string ip_text(int family, const void* bytes) {
    char text[INET6_ADDRSTRLEN] = {};
    return ::inet_ntop(family, bytes, text, sizeof text) ? std::string(text) : std::string();
}

// A bracketed IPv6 literal; a zone id ("%25eth0") is refused, since it only
// names the link of a local interface.
std::optional<WebHost> classify_ipv6(std::string_view host) {
    if (host.size() < 2 || host.back() != ']') return std::nullopt;
    const auto bytes = parse_ipv6(host.substr(1, host.size() - 2));
    if (!bytes) return std::nullopt;
    WebHost parsed;
    parsed.kind = WebHost::Kind::Ipv6;
    parsed.address = ip_text(AF_INET6, bytes->data());
    parsed.public_address = base::is_public_ipv6(*bytes);
    parsed.loopback =
        std::all_of(bytes->begin(), bytes->end() - 1, [](std::uint8_t b) { return b == 0; }) && (*bytes)[15] == 1;
    return parsed;
}

// The host of an authority, classified; none when it is malformed.
std::optional<WebHost> classify_host(std::string_view raw_host) {
    if (raw_host.empty()) return std::nullopt;
    if (raw_host.front() == '[') return classify_ipv6(raw_host);
    auto decoded = percent_decode_strict(raw_host);
    if (!decoded) return std::nullopt;
    std::string host = std::move(*decoded);
    for (char& c : host) {
        c = base::to_lower_ascii(c);
        if (!is_host_name_char(c)) return std::nullopt;
    }
    while (!host.empty() && host.back() == '.') host.pop_back();
    if (host.empty()) return std::nullopt;
    WebHost parsed;
    // A host that counts as numeric must also parse as IPv4; falling through to a name would let
    // the name rule pass it as public for its dots.
    if (ends_in_a_number(host)) {
        const auto v4 = parse_ipv4(host);
        if (!v4) return std::nullopt;
        parsed.kind = WebHost::Kind::Ipv4;
        parsed.address = ip_text(AF_INET, v4->data());
        parsed.public_address = base::is_public_ipv4(*v4);
        parsed.loopback = (*v4)[0] == 127;
        return parsed;
    }
    parsed.kind = WebHost::Kind::Name;
    parsed.name = std::move(host);
    return parsed;
}

// The host of an authority that reads the same to every URL reader.
std::optional<std::string_view> clean_host(const AuthorityCut& cut) {
    if (cut.authority.find('\\') != std::string_view::npos) return std::nullopt;
    // The user information runs to the last "@", so another one inside it means readers could
    // disagree on where the host starts.
    if (cut.user_info && cut.user_info->find('@') != std::string_view::npos) return std::nullopt;
    // An empty port ("host:") is accepted. Length is checked apart from value, so "000080" is
    // refused although it means 80.
    if (cut.port && !cut.port->empty() && (cut.port->size() > kPortMaxDigits || !parse_port(*cut.port)))
        return std::nullopt;
    return cut.host;
}

}  // namespace

std::optional<WebHost> parse_web_host(std::string_view address) {
    // Control characters, spaces and backslashes are read differently by
    // different readers; an address holding any of them is not judged.
    for (const char c : address) {
        // Unsigned, because bytes from 0x80 up would be negative in a signed char and count as
        // control characters.
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f) return std::nullopt;
    }
    const auto scheme = cut_scheme(address);
    if (!scheme || !scheme->rest.starts_with("//")) return std::nullopt;
    const auto host = clean_host(cut_authority(scheme->rest.substr(2), false));
    if (!host) return std::nullopt;
    auto parsed = classify_host(*host);
    if (parsed) parsed->scheme = base::to_lower_ascii(scheme->scheme);
    return parsed;
}

bool is_public_http_url(std::string_view address) {
    while (!address.empty() && static_cast<unsigned char>(address.front()) <= 0x20) address.remove_prefix(1);
    while (!address.empty() && static_cast<unsigned char>(address.back()) <= 0x20) address.remove_suffix(1);
    const auto parsed = parse_web_host(address);
    if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https")) return false;
    // For a name, public_address keeps its default of false, so the name rule must answer instead.
    return parsed->kind == WebHost::Kind::Name ? is_public_host_name(parsed->name) : parsed->public_address;
}

bool is_public_host_name(std::string_view name) {
    if (name.find('.') == std::string_view::npos || name == "localhost") return false;
    return std::none_of(kLocalNameSuffixes.begin(), kLocalNameSuffixes.end(),
                        [&](std::string_view suffix) { return name.ends_with(suffix); });
}

}  // namespace larkspin::text
