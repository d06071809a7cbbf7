#include "core/base/public_address.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/base/strings.hpp"

namespace larkspin::base {
namespace {

constexpr std::array<std::string_view, 9> kLocalNameSuffixes = {
    ".localhost", ".local", ".lan", ".home", ".home.arpa", ".internal", ".intranet", ".localdomain", ".corp",
};

bool address_is_digit(char c) { return c >= '0' && c <= '9'; }
bool address_is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool address_is_hex(char c) { return address_is_digit(c) || (to_lower_ascii(c) >= 'a' && to_lower_ascii(c) <= 'f'); }
int address_hex_value(char c) { return address_is_digit(c) ? c - '0' : to_lower_ascii(c) - 'a' + 10; }

std::optional<std::string> address_percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out.push_back(s[i]);
            continue;
        }
        if (i + 2 >= s.size() || !address_is_hex(s[i + 1]) || !address_is_hex(s[i + 2])) return std::nullopt;
        out.push_back(static_cast<char>(address_hex_value(s[i + 1]) * 16 + address_hex_value(s[i + 2])));
        i += 2;
    }
    return out;
}

// One dotted part of a numeric IPv4 host: decimal, 0x-hex (an empty "0x" is 0) or
// 0-led octal.
std::optional<std::uint64_t> address_ipv4_number(std::string_view part) {
    if (part.empty()) return std::nullopt;
    int radix = 10;
    if (part.size() >= 2 && part[0] == '0' && part[1] == 'x') {
        part.remove_prefix(2);
        radix = 16;
    } else if (part.size() >= 2 && part[0] == '0') {
        part.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (char c : part) {
        int digit = 0;
        if (radix == 16 && address_is_hex(c)) digit = address_hex_value(c);
        else if (address_is_digit(c) && c - '0' < radix) digit = c - '0';
        else return std::nullopt;
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return value;
}

// Whether URL parsers take the host for an IPv4 address: its last label is all
// digits, or "0x" followed by hex digits.
bool address_ends_in_number(std::string_view host) {
    const auto dot = host.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
    if (last.empty()) return false;
    if (std::all_of(last.begin(), last.end(), address_is_digit)) return true;
    return last.size() >= 2 && last[0] == '0' && last[1] == 'x' &&
           std::all_of(last.begin() + 2, last.end(), address_is_hex);
}

std::optional<std::array<std::uint8_t, 4>> address_parse_ipv4(std::string_view host) {
    std::vector<std::uint64_t> parts;
    std::size_t begin = 0;
    for (;;) {
        const auto dot = host.find('.', begin);
        const auto part =
            address_ipv4_number(host.substr(begin, dot == std::string_view::npos ? dot : dot - begin));
        if (!part) return std::nullopt;
        parts.push_back(*part);
        if (dot == std::string_view::npos) break;
        begin = dot + 1;
    }
    if (parts.size() > 4) return std::nullopt;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i)
        if (parts[i] > 255) return std::nullopt;
    // The last part fills every byte that the earlier parts leave.
    const std::size_t rest_bytes = 5 - parts.size();
    if (rest_bytes < 4 && parts.back() >= (std::uint64_t{1} << (8 * rest_bytes))) return std::nullopt;
    auto value = static_cast<std::uint32_t>(parts.back());
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) value |= static_cast<std::uint32_t>(parts[i]) << (8 * (3 - i));
    return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                                       static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

bool address_is_public_name(std::string_view name) {
    if (name.find('.') == std::string_view::npos || name == "localhost") return false;
    return std::none_of(kLocalNameSuffixes.begin(), kLocalNameSuffixes.end(),
                        [&](std::string_view suffix) { return name.ends_with(suffix); });
}

// The host of an authority, classified; none when it is malformed.
std::optional<WebHost> address_classify_host(std::string_view raw_host) {
    WebHost parsed;
    if (raw_host.empty()) return std::nullopt;
    if (raw_host.front() == '[') {
        if (raw_host.size() < 2 || raw_host.back() != ']') return std::nullopt;
        const std::string literal(raw_host.substr(1, raw_host.size() - 2));
        std::array<std::uint8_t, 16> bytes{};
        if (inet_pton(AF_INET6, literal.c_str(), bytes.data()) != 1) return std::nullopt;
        parsed.kind = WebHost::Kind::Ipv6;
        parsed.public_address = is_public_ipv6(bytes);
        parsed.loopback = std::all_of(bytes.begin(), bytes.end() - 1, [](std::uint8_t b) { return b == 0; }) &&
                          bytes[15] == 1;
        return parsed;
    }
    auto decoded = address_percent_decode(raw_host);
    if (!decoded) return std::nullopt;
    std::string host = std::move(*decoded);
    for (char& c : host) {
        c = to_lower_ascii(c);
        if (!(address_is_alpha(c) || address_is_digit(c) || c == '-' || c == '.' || c == '_')) return std::nullopt;
    }
    while (!host.empty() && host.back() == '.') host.pop_back();
    if (host.empty()) return std::nullopt;
    if (address_ends_in_number(host)) {
        const auto v4 = address_parse_ipv4(host);
        if (!v4) return std::nullopt;
        parsed.kind = WebHost::Kind::Ipv4;
        parsed.public_address = is_public_ipv4(*v4);
        parsed.loopback = (*v4)[0] == 127;
        return parsed;
    }
    parsed.kind = WebHost::Kind::Name;
    parsed.name = std::move(host);
    return parsed;
}

// The host part of an authority ("user@host:port"); none when it is malformed.
std::optional<std::string_view> address_host_of(std::string_view authority) {
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        if (authority.find('@') != at) return std::nullopt;
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::string_view port;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
        }
    } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), address_is_digit)) return std::nullopt;
    if (!port.empty() && std::stoul(std::string(port)) > 65535) return std::nullopt;
    return host;
}

}  // namespace

std::optional<WebHost> parse_web_host(std::string_view address) {
    // Control characters, spaces and backslashes are read differently by
    // different parsers; an address holding any of them is not judged.
    for (char c : address) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f) return std::nullopt;
    }
    const auto colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0 || !address_is_alpha(address[0])) return std::nullopt;
    std::string scheme;
    for (char c : address.substr(0, colon)) {
        if (!(address_is_alpha(c) || address_is_digit(c) || c == '+' || c == '-' || c == '.')) return std::nullopt;
        scheme.push_back(to_lower_ascii(c));
    }
    std::string_view rest = address.substr(colon + 1);
    if (!rest.starts_with("//")) return std::nullopt;
    rest.remove_prefix(2);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.find('\\') != std::string_view::npos) return std::nullopt;
    const auto host = address_host_of(authority);
    if (!host) return std::nullopt;
    auto parsed = address_classify_host(*host);
    if (parsed) parsed->scheme = std::move(scheme);
    return parsed;
}

bool is_public_http_url(std::string_view address) {
    // Parsers drop leading and trailing control characters and spaces.
    while (!address.empty() && static_cast<unsigned char>(address.front()) <= 0x20) address.remove_prefix(1);
    while (!address.empty() && static_cast<unsigned char>(address.back()) <= 0x20) address.remove_suffix(1);
    const auto parsed = parse_web_host(address);
    if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https")) return false;
    return parsed->kind == WebHost::Kind::Name ? address_is_public_name(parsed->name) : parsed->public_address;
}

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
    if (std::all_of(a.begin(), a.begin() + 10, zero) && a[10] == 0xff && a[11] == 0xff)
        return is_public_ipv4({a[12], a[13], a[14], a[15]});
    if (std::all_of(a.begin(), a.begin() + 15, zero) && (a[15] == 0 || a[15] == 1)) return false;  // :: and ::1
    if ((a[0] & 0xfe) == 0xfc) return false;                                                       // fc00::/7
    if (a[0] == 0xfe && (a[1] & 0xc0) == 0x80) return false;                                       // fe80::/10
    return true;
}

}  // namespace larkspin::base
