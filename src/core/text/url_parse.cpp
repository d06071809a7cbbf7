#include "core/text/url_parse.hpp"

#include <unicode/uidna.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/strings.hpp"

namespace larkspin::text {
namespace {

struct SpecialScheme {
    std::string_view name;
    int default_port;  // -1: none (file)
};
constexpr std::array<SpecialScheme, 6> kUrlSpecialSchemes = {
    {{"ftp", 21}, {"file", -1}, {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}}};

bool url_is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool url_is_digit(char c) { return c >= '0' && c <= '9'; }
int hex_value(char c) {
    if (url_is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_forbidden_host_code_point(unsigned char c) {
    switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<': case '>':
    case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
        return true;
    default:
        return false;
    }
}

bool is_forbidden_domain_code_point(unsigned char c) {
    return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// One IPv4 part: "0x" hexadecimal, a leading "0" octal, else decimal.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
    if (part.empty()) return std::nullopt;
    int radix = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        part.remove_prefix(2);
        radix = 16;
    } else if (part.size() >= 2 && part[0] == '0') {
        part.remove_prefix(1);
        radix = 8;
    }
    if (part.empty()) return 0;
    std::uint64_t value = 0;
    for (const char c : part) {
        const int d = hex_value(c);
        if (d < 0 || d >= radix) return std::nullopt;
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
        if (value > 0xFFFFFFFFull * 256) return std::nullopt;  // beyond any valid address: fails below anyway
    }
    return value;
}

// Whether the last label (after dropping one trailing empty label) is a number,
// which makes the host an IPv4 address.
bool ends_in_a_number(std::string_view host) {
    if (host.ends_with('.')) host.remove_suffix(1);
    const std::size_t dot = host.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
    if (last.empty()) return false;
    bool all_digits = true;
    for (const char c : last) all_digits = all_digits && url_is_digit(c);
    if (all_digits) return true;
    if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
        for (const char c : last.substr(2))
            if (hex_value(c) < 0) return false;
        return true;
    }
    return false;
}

std::optional<std::string> parse_ipv4(std::string_view host) {
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (true) {
        const std::size_t dot = host.find('.', at);
        parts.push_back(host.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at));
        if (dot == std::string_view::npos) break;
        at = dot + 1;
    }
    if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (const auto part : parts) {
        const auto n = ipv4_number(part);
        if (!n) return std::nullopt;
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return std::nullopt;
    const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) return std::nullopt;
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    return std::to_string((address >> 24) & 0xFF) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::optional<std::string> parse_ipv6(std::string_view in) {
    std::array<std::uint16_t, 8> address{};
    int piece = 0;
    int compress = -1;
    std::size_t p = 0;
    const auto at = [&](std::size_t i) { return i < in.size() ? in[i] : '\0'; };
    if (at(p) == ':') {
        if (at(p + 1) != ':') return std::nullopt;
        p += 2;
        compress = ++piece;
    }
    while (p < in.size()) {
        if (piece == 8) return std::nullopt;
        if (at(p) == ':') {
            if (compress != -1) return std::nullopt;
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        while (length < 4 && p < in.size() && hex_value(in[p]) >= 0) {
            value = value * 16 + static_cast<unsigned>(hex_value(in[p]));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0) return std::nullopt;
            p -= static_cast<std::size_t>(length);
            if (piece > 6) return std::nullopt;
            int numbers_seen = 0;
            while (p < in.size()) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4) {
                        ++p;
                    } else {
                        return std::nullopt;
                    }
                }
                if (!url_is_digit(at(p))) return std::nullopt;
                while (url_is_digit(at(p))) {
                    const int number = at(p) - '0';
                    if (ipv4_piece == -1) {
                        ipv4_piece = number;
                    } else if (ipv4_piece == 0) {
                        return std::nullopt;
                    } else {
                        ipv4_piece = ipv4_piece * 10 + number;
                    }
                    if (ipv4_piece > 255) return std::nullopt;
                    ++p;
                }
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        }
        if (at(p) == ':') {
            ++p;
            if (p >= in.size()) return std::nullopt;
        } else if (p < in.size()) {
            return std::nullopt;
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    if (compress != -1) {
        int swaps = piece - compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    // Serialise: the first longest run of two or more zero pieces becomes "::".
    int best = -1, best_len = 1;
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && address[j] == 0) ++j;
        if (j - i > best_len) {
            best = i;
            best_len = j - i;
        }
        i = j == i ? i + 1 : j;
    }
    static constexpr char kUrlHexDigits[] = "0123456789abcdef";
    std::string out = "[";
    bool ignore0 = false;
    for (int i = 0; i < 8; ++i) {
        if (ignore0 && address[i] == 0) continue;
        ignore0 = false;
        if (best == i) {
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        std::string hex;
        unsigned v = address[i];
        do {
            hex.insert(hex.begin(), kUrlHexDigits[v & 0xF]);
            v >>= 4;
        } while (v != 0);
        out += hex;
        if (i != 7) out += ':';
    }
    out += ']';
    return out;
}

// UTS #46 processing as the URL Standard asks for it (non-transitional, bidi and
// joiner checks; hyphen placement and DNS lengths are not checked).
std::optional<std::string> domain_to_ascii(const std::string& domain) {
    struct IdnaCloser {
        void operator()(UIDNA* p) const { uidna_close(p); }
    };
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UIDNA, IdnaCloser> idna(uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
        &status));
    if (U_FAILURE(status)) return std::nullopt;
    std::string out(domain.size() * 4 + 64, '\0');
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t n = uidna_nameToASCII_UTF8(idna.get(), domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                             static_cast<int32_t>(out.size()), &info, &status);
    if (U_FAILURE(status)) return std::nullopt;
    constexpr std::uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                       UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                       UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    if ((info.errors & ~kIgnored) != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(n));
    if (out.empty()) return std::nullopt;
    return out;
}

// The host of a special URL, serialised.
tl::expected<std::string, UrlFault> parse_special_host(std::string_view input) {
    if (input.starts_with('[')) {
        if (!input.ends_with(']') || input.size() < 2) return tl::unexpected(UrlFault::InvalidIpv6);
        auto v6 = parse_ipv6(input.substr(1, input.size() - 2));
        if (!v6) return tl::unexpected(UrlFault::InvalidIpv6);
        return *v6;
    }
    const auto ascii = domain_to_ascii(percent_decode(input));
    if (!ascii) return tl::unexpected(UrlFault::InvalidInternationalDomain);
    for (const char c : *ascii)
        if (is_forbidden_domain_code_point(static_cast<unsigned char>(c)))
            return tl::unexpected(UrlFault::InvalidDomainCharacter);
    if (!ends_in_a_number(*ascii)) return *ascii;
    auto v4 = parse_ipv4(*ascii);
    if (!v4) return tl::unexpected(UrlFault::InvalidIpv4);
    return *v4;
}

// The host of a non-special URL, kept as written (an IPv6 literal serialised).
tl::expected<std::string, UrlFault> parse_opaque_host(std::string_view input) {
    if (input.starts_with('[')) {
        if (!input.ends_with(']') || input.size() < 2) return tl::unexpected(UrlFault::InvalidIpv6);
        auto v6 = parse_ipv6(input.substr(1, input.size() - 2));
        if (!v6) return tl::unexpected(UrlFault::InvalidIpv6);
        return *v6;
    }
    for (const char c : input)
        if (is_forbidden_host_code_point(static_cast<unsigned char>(c)))
            return tl::unexpected(UrlFault::InvalidDomainCharacter);
    return std::string(input);
}

bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && url_is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// A file URL's host: everything up to the path; "localhost" is no host at all.
tl::expected<std::optional<std::string>, UrlFault> parse_file_host(std::string_view rest) {
    std::size_t end = 0;
    while (end < rest.size() && rest[end] != '/' && rest[end] != '\\' && rest[end] != '?' && rest[end] != '#') ++end;
    const std::string_view host = rest.substr(0, end);
    if (is_windows_drive_letter(host)) return std::optional<std::string>{};  // a path, not a host
    if (host.empty()) return std::optional<std::string>{std::string()};
    auto parsed = parse_special_host(host);
    if (!parsed) return tl::unexpected(parsed.error());
    if (*parsed == "localhost") parsed->clear();
    return std::optional<std::string>{std::move(*parsed)};
}

// The authority of any other URL: user information, host and port.
tl::expected<void, UrlFault> parse_authority(std::string_view rest, const SpecialScheme* special, ParsedUrl& url) {
    const auto is_slash = [&](char c) { return c == '/' || (special && c == '\\'); };
    std::size_t end = 0;
    while (end < rest.size() && !is_slash(rest[end]) && rest[end] != '?' && rest[end] != '#') ++end;
    std::string_view authority = rest.substr(0, end);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
        if (authority.empty()) return tl::unexpected(UrlFault::EmptyHost);
    }

    // The port follows the first ":" that is not inside an IPv6 literal.
    std::string_view host = authority;
    std::optional<std::string_view> port_text;
    bool in_brackets = false;
    for (std::size_t i = 0; i < authority.size(); ++i) {
        if (authority[i] == '[') in_brackets = true;
        if (authority[i] == ']') in_brackets = false;
        if (authority[i] == ':' && !in_brackets) {
            host = authority.substr(0, i);
            port_text = authority.substr(i + 1);
            break;
        }
    }
    if (port_text && host.empty()) return tl::unexpected(UrlFault::EmptyHost);
    if (port_text && !port_text->empty()) {
        long value = 0;
        for (const char c : *port_text) {
            if (!url_is_digit(c)) return tl::unexpected(UrlFault::InvalidPort);
            value = value * 10 + (c - '0');
            if (value > 65535) return tl::unexpected(UrlFault::InvalidPort);
        }
        if (!special || value != special->default_port) url.port = static_cast<std::uint16_t>(value);
    }
    if (special && host.empty()) return tl::unexpected(UrlFault::EmptyHost);
    auto parsed = special ? parse_special_host(host) : parse_opaque_host(host);
    if (!parsed) return tl::unexpected(parsed.error());
    url.host = std::move(*parsed);
    return {};
}

}  // namespace

std::string_view url_fault_text(UrlFault fault) {
    switch (fault) {
    case UrlFault::RelativeWithoutBase: return "relative URL without a base";
    case UrlFault::EmptyHost: return "empty host";
    case UrlFault::InvalidPort: return "invalid port number";
    case UrlFault::InvalidIpv4: return "invalid IPv4 address";
    case UrlFault::InvalidIpv6: return "invalid IPv6 address";
    case UrlFault::InvalidDomainCharacter: return "invalid domain character";
    case UrlFault::InvalidInternationalDomain: return "invalid international domain name";
    }
    return "invalid URL";
}

tl::expected<ParsedUrl, UrlFault> parse_url(std::string_view input) {
    // Leading and trailing C0 controls and spaces are not part of a URL; tabs and
    // line breaks inside it are removed.
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
    std::string text;
    for (const char c : input)
        if (c != '\t' && c != '\n' && c != '\r') text.push_back(c);

    // Without a scheme the text could only be relative to a base, and there is none.
    if (text.empty() || !url_is_alpha(text[0])) return tl::unexpected(UrlFault::RelativeWithoutBase);
    std::size_t colon = 0;
    while (colon < text.size() && (url_is_alpha(text[colon]) || url_is_digit(text[colon]) || text[colon] == '+' ||
                                   text[colon] == '-' || text[colon] == '.'))
        ++colon;
    if (colon >= text.size() || text[colon] != ':') return tl::unexpected(UrlFault::RelativeWithoutBase);

    ParsedUrl url;
    url.scheme = base::to_lower_ascii(std::string_view(text).substr(0, colon));
    const SpecialScheme* special = nullptr;
    for (const auto& s : kUrlSpecialSchemes)
        if (s.name == url.scheme) special = &s;
    url.special = special != nullptr;

    std::string_view rest = std::string_view(text).substr(colon + 1);
    const auto is_slash = [&](char c) { return c == '/' || (special && c == '\\'); };
    if (special && special->name == "file") {
        if (rest.size() < 2 || !is_slash(rest[0]) || !is_slash(rest[1])) return url;  // a path only
        auto host = parse_file_host(rest.substr(2));
        if (!host) return tl::unexpected(host.error());
        url.host = std::move(*host);
        return url;
    }
    if (special) {
        // Any number of slashes (even none) may precede a special URL's authority.
        while (!rest.empty() && is_slash(rest[0])) rest.remove_prefix(1);
    } else {
        if (!rest.starts_with("//")) return url;  // an opaque or absolute path, no authority
        rest.remove_prefix(2);
    }
    if (auto ok = parse_authority(rest, special, url); !ok) return tl::unexpected(ok.error());
    return url;
}

}  // namespace larkspin::text
