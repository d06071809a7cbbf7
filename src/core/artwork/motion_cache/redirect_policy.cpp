#include "core/artwork/motion_cache/redirect_policy.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "core/base/strings.hpp"

namespace larkspin::motion_cache {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); }
int hex_value(char c) { return is_digit(c) ? c - '0' : base::to_lower_ascii(c) - 'a' + 10; }

std::optional<std::string> percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out.push_back(s[i]);
            continue;
        }
        if (i + 2 >= s.size() || !is_hex(base::to_lower_ascii(s[i + 1])) || !is_hex(base::to_lower_ascii(s[i + 2])))
            return std::nullopt;
        out.push_back(char(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2])));
        i += 2;
    }
    return out;
}

// One dotted part of a numeric IPv4 host: decimal, 0x-hex or 0-led octal.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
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
        int d;
        if (radix == 16 && is_hex(c)) d = hex_value(c);
        else if (is_digit(c) && c - '0' < radix) d = c - '0';
        else return std::nullopt;
        value = value * std::uint64_t(radix) + std::uint64_t(d);
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return value;
}

bool ends_in_number(std::string_view host) {
    const auto dot = host.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
    if (last.empty()) return false;
    if (std::all_of(last.begin(), last.end(), is_digit)) return true;
    return last.size() >= 2 && last[0] == '0' && last[1] == 'x' &&
           std::all_of(last.begin() + 2, last.end(), [](char c) { return is_hex(c); });
}

// Numeric hosts are read the way URL parsers read them ("127.1", "0x7f000001" and
// "2130706433" all mean 127.0.0.1), so such spellings are judged as the address.
std::optional<std::array<std::uint8_t, 4>> parse_ipv4(std::string_view host) {
    std::vector<std::uint64_t> parts;
    std::size_t begin = 0;
    while (true) {
        const auto dot = host.find('.', begin);
        const auto part = ipv4_number(host.substr(begin, dot == std::string_view::npos ? dot : dot - begin));
        if (!part) return std::nullopt;
        parts.push_back(*part);
        if (dot == std::string_view::npos) break;
        begin = dot + 1;
    }
    if (parts.size() > 4) return std::nullopt;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i] > 255) return std::nullopt;
    }
    const std::size_t rest_bytes = 5 - parts.size();
    if (parts.back() >= (std::uint64_t(1) << (8 * rest_bytes))) return std::nullopt;
    std::uint32_t value = std::uint32_t(parts.back());
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) value |= std::uint32_t(parts[i]) << (8 * (3 - i));
    return std::array<std::uint8_t, 4>{std::uint8_t(value >> 24), std::uint8_t(value >> 16), std::uint8_t(value >> 8),
                                       std::uint8_t(value)};
}

bool is_safe_domain(std::string_view name) {
    return name != "localhost" && !(name.size() > 10 && name.ends_with(".localhost"));
}

bool is_safe_host(std::string_view raw_host) {
    if (raw_host.empty()) return false;
    if (raw_host.front() == '[') {
        if (raw_host.back() != ']') return false;
        const std::string literal(raw_host.substr(1, raw_host.size() - 2));
        std::array<std::uint8_t, 16> bytes{};
        if (inet_pton(AF_INET6, literal.c_str(), bytes.data()) != 1) return false;
        return is_public_ipv6(bytes);
    }
    auto decoded = percent_decode(raw_host);
    if (!decoded) return false;
    std::string host = std::move(*decoded);
    for (char& c : host) {
        c = base::to_lower_ascii(c);
        if (!(is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_')) return false;
    }
    while (!host.empty() && host.back() == '.') host.pop_back();
    if (host.empty()) return false;
    if (ends_in_number(host)) {
        const auto v4 = parse_ipv4(host);
        return v4 && is_public_ipv4(*v4);
    }
    return is_safe_domain(host);
}

// The host part of an authority ("user@host:port"); nullopt when it is malformed.
std::optional<std::string_view> host_of(std::string_view authority) {
    const auto at = authority.rfind('@');
    if (at != std::string_view::npos) {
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
    if (!std::all_of(port.begin(), port.end(), is_digit)) return std::nullopt;
    if (port.size() > 5 || (!port.empty() && std::stoul(std::string(port)) > 65535)) return std::nullopt;
    return host;
}

}  // namespace

std::string_view redirect_stop_text(RedirectStop stop) {
    return stop == RedirectStop::TooManyRedirects ? "too many redirects" : "unsafe redirect target";
}

tl::expected<void, RedirectStop> safe_redirect(const RedirectAttempt& attempt) {
    if (attempt.visited.size() > kMaxRedirects) return tl::unexpected(RedirectStop::TooManyRedirects);
    if (!is_safe_target(attempt.next)) return tl::unexpected(RedirectStop::UnsafeTarget);
    return {};
}

bool is_safe_target(std::string_view address) {
    // Control characters, spaces and backslashes are read differently by different
    // URL parsers; an address holding any of them is not judged, just refused.
    for (char c : address) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f) return false;
    }
    const auto colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0 || !is_alpha(address[0])) return false;
    std::string scheme;
    for (char c : address.substr(0, colon)) {
        if (!(is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.')) return false;
        scheme.push_back(base::to_lower_ascii(c));
    }
    if (scheme != "https") return false;
    std::string_view rest = address.substr(colon + 1);
    if (!rest.starts_with("//")) return false;
    rest.remove_prefix(2);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.find('\\') != std::string_view::npos) return false;
    const auto host = host_of(authority);
    return host && is_safe_host(*host);
}

bool is_public_ipv4(const std::array<std::uint8_t, 4>& a) {
    if (a == std::array<std::uint8_t, 4>{255, 255, 255, 255}) return false;
    if (a[0] == 0 || a[0] == 10 || a[0] == 127) return false;
    if ((a[0] == 169 && a[1] == 254) || (a[0] == 192 && a[1] == 168)) return false;
    if (a[0] == 172 && a[1] >= 16 && a[1] <= 31) return false;
    if (a[0] == 100 && a[1] >= 64 && a[1] <= 127) return false;
    return true;
}

bool is_public_ipv6(const std::array<std::uint8_t, 16>& a) {
    const bool first_ten_zero = std::all_of(a.begin(), a.begin() + 10, [](std::uint8_t b) { return b == 0; });
    if (first_ten_zero && a[10] == 0xff && a[11] == 0xff) return is_public_ipv4({a[12], a[13], a[14], a[15]});
    const bool upper_zero = std::all_of(a.begin(), a.begin() + 15, [](std::uint8_t b) { return b == 0; });
    if (upper_zero && (a[15] == 0 || a[15] == 1)) return false;  // :: and ::1
    if ((a[0] & 0xfe) == 0xfc) return false;                     // fc00::/7
    if (a[0] == 0xfe && (a[1] & 0xc0) == 0x80) return false;     // fe80::/10
    return true;
}

}  // namespace larkspin::motion_cache
