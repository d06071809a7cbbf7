/*
 * Takes an absolute URL apart, checks and normalises its host and port, writes it back as text,
 * and joins a relative reference to a base. parse_url strips blanks, cuts the scheme and looks it
 * up in the table of special schemes; the outcome decides how slashes, an empty host, a default
 * port and the host's syntax are treated. cut_authority does the splitting for parse_url and
 * join_url alike and hands out views, so the text it cuts must outlive the cut. A special host is
 * converted to an ASCII domain first and is read as IPv4 only if its last label is a number.
 */
#include "core/text/url_parse.hpp"

#include <array>
#include <cstdint>
#include <vector>

#include "core/base/strings.hpp"
#include "core/text/percent.hpp"
#include "core/unicode/idna.hpp"

namespace larkspin::text {
namespace {

// A scheme whose URLs take a backslash for a slash and leave out a port equal to default_port. The
// -1 cannot equal a parsed port, which lies between 0 and 65535.
struct SpecialScheme {
    std::string_view name;
    int default_port;  // -1: none (file)
};
constexpr std::array<SpecialScheme, 6> kUrlSpecialSchemes = {
    {{"ftp", 21}, {"file", -1}, {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}}};

bool url_is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool url_is_digit(char c) { return c >= '0' && c <= '9'; }

// Opaque hosts are checked against this set alone. '%' is not in it, so such a host keeps its
// percent escapes.
bool is_forbidden_host_code_point(unsigned char c) {
    switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<': case '>':
    case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
        return true;
    default:
        return false;
    }
}

// Used after percent-decoding, so a '%' found here is a character of the decoded name and refuses
// the host.
bool is_forbidden_domain_code_point(unsigned char c) {
    return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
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
    // "0x" has no digits left after its prefix and counts as 0. A plain "0" is too short for
    // either prefix test and is read as decimal, while "08" fails because 8 is not below the
    // radix.
    if (part.empty()) return 0;
    std::uint64_t value = 0;
    for (const char c : part) {
        const int d = base::hex_value(c);
        if (d < 0 || d >= radix) return std::nullopt;
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
        // The bound also keeps the arithmetic from wrapping: a value that passes is below 2^40, so
        // the next multiplication by at most 16 stays far under 2^64.
        if (value > 0xFFFFFFFFull * 256) return std::nullopt;  // beyond any valid address: fails below anyway
    }
    return value;
}

std::string serialise_ipv4(const std::array<std::uint8_t, 4>& a) {
    return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." + std::to_string(a[3]);
}

// The eight 16-bit pieces of an IPv6 literal, by the URL Standard's IPv6 parser.
std::optional<std::array<std::uint16_t, 8>> ipv6_pieces(std::string_view in) {
    std::array<std::uint16_t, 8> address{};
    // piece is the index of the next 16-bit piece to fill. compress stays -1 until a "::" is met,
    // then holds the index of the first piece written after the gap.
    int piece = 0;
    int compress = -1;
    std::size_t p = 0;
    // Past the end this gives a NUL, which is no colon, dot or digit, so the look-ahead tests
    // below need no bounds check of their own.
    const auto at = [&](std::size_t i) { return i < in.size() ? in[i] : '\0'; };
    if (at(p) == ':') {
        if (at(p + 1) != ':') return std::nullopt;
        p += 2;
        compress = ++piece;
    }
    while (p < in.size()) {
        // Eight pieces are already filled, and a further one would be written past the array.
        if (piece == 8) return std::nullopt;
        // The colon that closes a piece is consumed together with it, so a colon seen here is the
        // second of a "::". Only one gap is allowed, since two would leave their lengths
        // undecided.
        if (at(p) == ':') {
            if (compress != -1) return std::nullopt;
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        while (length < 4 && p < in.size() && base::hex_value(in[p]) >= 0) {
            value = value * 16 + static_cast<unsigned>(base::hex_value(in[p]));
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
                    // A zero followed by another digit is refused: "0" passes, "01" does not.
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
                // Two numbers share a piece, high byte first: 1 and then 2 give 1 * 0x100 + 2 =
                // 0x0102. piece moves on after the second and the fourth number.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            // The loop above runs to the end of the input, so an embedded IPv4 address can only be
            // the last thing in the literal.
            if (numbers_seen != 4) return std::nullopt;
            break;
        }
        // A colon must be followed by something: "1:" fails here, while "1::" goes round again and
        // meets its second colon.
        if (at(p) == ':') {
            ++p;
            if (p >= in.size()) return std::nullopt;
        } else if (p < in.size()) {
            return std::nullopt;
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    // The pieces after the gap move to the end, last one first, trading places with zeros.
    // "1::2:3" is stored as 1, 0, 2, 3 with compress 2 and piece 4, so swaps is 2: the 3 goes to
    // index 7, then the 2 to index 6. Without a gap, all eight pieces must have been written.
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
    return address;
}

// "[...]": the first longest run of two or more zero pieces becomes "::".
std::string serialise_ipv6(const std::array<std::uint16_t, 8>& address) {
    // Starting best_len at 1 leaves a lone zero piece as "0", and the strict comparison below
    // keeps the earlier of two equal runs.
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
            // Past index 0 the piece before has already written one colon, so one more completes
            // the "::". The remaining zeros of the run are then skipped: 2001:db8:0:0:0:0:0:1
            // becomes [2001:db8::1].
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        std::string hex;
        unsigned v = address[i];
        // The body runs at least once, so that a zero piece outside the chosen run still gives the
        // digit "0".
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

// The literal is turned into numbers and written anew, so that different spellings such as
// [0:0:0:0:0:0:0:1] and [::1] end as the same host text.
tl::expected<std::string, UrlFault> parse_bracketed_ipv6(std::string_view input) {
    if (!input.ends_with(']') || input.size() < 2) return tl::unexpected(UrlFault::InvalidIpv6);
    const auto pieces = ipv6_pieces(input.substr(1, input.size() - 2));
    if (!pieces) return tl::unexpected(UrlFault::InvalidIpv6);
    return serialise_ipv6(*pieces);
}

// The host of a special URL, serialised.
tl::expected<std::string, UrlFault> parse_special_host(std::string_view input) {
    if (input.starts_with('[')) return parse_bracketed_ipv6(input);
    // Decoding comes first, so that the domain conversion and the character check see the
    // characters themselves and not their escapes.
    const auto ascii = unicode::domain_to_ascii(percent_decode_lenient(input));
    if (!ascii) return tl::unexpected(UrlFault::InvalidInternationalDomain);
    for (const char c : *ascii)
        if (is_forbidden_domain_code_point(static_cast<unsigned char>(c)))
            return tl::unexpected(UrlFault::InvalidDomainCharacter);
    if (!ends_in_a_number(*ascii)) return *ascii;
    const auto v4 = parse_ipv4(*ascii);
    if (!v4) return tl::unexpected(UrlFault::InvalidIpv4);
    return serialise_ipv4(*v4);
}

// The host of a non-special URL, kept as written (an IPv6 literal serialised).
tl::expected<std::string, UrlFault> parse_opaque_host(std::string_view input) {
    if (input.starts_with('[')) return parse_bracketed_ipv6(input);
    for (const char c : input)
        if (is_forbidden_host_code_point(static_cast<unsigned char>(c)))
            return tl::unexpected(UrlFault::InvalidDomainCharacter);
    return std::string(input);
}

bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && url_is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// A file URL's host is its whole authority; "localhost" is no host at all.
tl::expected<std::optional<std::string>, UrlFault> parse_file_host(std::string_view host) {
    if (is_windows_drive_letter(host)) return std::optional<std::string>{};  // a path, not a host
    if (host.empty()) return std::optional<std::string>{std::string()};
    auto parsed = parse_special_host(host);
    if (!parsed) return tl::unexpected(parsed.error());
    if (*parsed == "localhost") parsed->clear();
    return std::optional<std::string>{std::move(*parsed)};
}

// The authority of any other URL: user information, host and port.
tl::expected<void, UrlFault> parse_authority(const AuthorityCut& cut, const SpecialScheme* special, ParsedUrl& url) {
    if (cut.user_info && cut.host.empty() && !cut.port) return tl::unexpected(UrlFault::EmptyHost);
    if (cut.port && cut.host.empty()) return tl::unexpected(UrlFault::EmptyHost);
    if (cut.user_info) {
        // The first colon separates, so "u:a:b" gives the username "u" and the password "a:b".
        // Without a colon, substr takes the whole text as the username.
        const auto colon = cut.user_info->find(':');
        url.username = std::string(cut.user_info->substr(0, colon));
        if (colon != std::string_view::npos) url.password = std::string(cut.user_info->substr(colon + 1));
    }
    // An empty port, as in "h:", counts as none. Port 80 on an http URL is left unset too, while a
    // non-special URL keeps any valid port it names.
    if (cut.port && !cut.port->empty()) {
        const auto value = parse_port(*cut.port);
        if (!value) return tl::unexpected(UrlFault::InvalidPort);
        if (!special || *value != special->default_port) url.port = *value;
    }
    if (special && cut.host.empty()) return tl::unexpected(UrlFault::EmptyHost);
    auto parsed = special ? parse_special_host(cut.host) : parse_opaque_host(cut.host);
    if (!parsed) return tl::unexpected(parsed.error());
    url.host = std::move(*parsed);
    return {};
}

std::optional<std::string> optional_text(std::optional<std::string_view> text) {
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

// Copies the views into strings, so that url does not depend on the text that was cut.
void keep_path_query_fragment(const AuthorityCut& cut, ParsedUrl& url) {
    url.path = std::string(cut.path);
    if (url.special && url.path.empty()) url.path = "/";
    url.query = optional_text(cut.query);
    url.fragment = optional_text(cut.fragment);
}

// The path, query and fragment of an address without an authority.
void keep_opaque_rest(std::string_view rest, ParsedUrl& url) {
    // "mailto:a@b?c" is cut into the authority "a@b" and the query "c", and the authority is then
    // put back in front of the path. The joined string has to live until the last call has copied
    // it, because cut.path only views it. url.host stays unset, which makes serialise_url leave
    // out the "//".
    AuthorityCut cut = cut_authority(rest, false);
    // Nothing here is an authority: what was cut as one starts the path.
    const std::string path = std::string(cut.authority) + std::string(cut.path);
    cut.path = path;
    keep_path_query_fragment(cut, url);
}

// Leading and trailing C0 controls and spaces are not part of a URL; tabs and
// line breaks inside it are removed.
std::string without_url_blanks(std::string_view input) {
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
    std::string text;
    for (const char c : input)
        if (c != '\t' && c != '\n' && c != '\r') text.push_back(c);
    return text;
}

// '%' counts as sendable, so escapes already in the text are not encoded a second time.
bool is_sendable(unsigned char c) noexcept { return c > 0x20 && c < 0x7F; }

// The bytes a request line cannot carry as they are (controls, space, DEL and
// everything outside ASCII), percent-encoded; the rest as written.
std::string encode_unsendable(std::string_view text) { return percent_encode_unless(text, &is_sendable); }

// RFC 3986, section 5.2.4, on a path that starts with "/" (or is empty).
std::string remove_dot_segments(std::string_view path) {
    std::vector<std::string_view> kept;
    // The leading slash is set aside and put back at the end; otherwise it would produce an empty
    // first segment that ".." could remove.
    const bool rooted = path.starts_with('/');
    if (rooted) path.remove_prefix(1);
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        const bool last = slash == std::string_view::npos;
        const std::string_view segment = path.substr(start, last ? std::string_view::npos : slash - start);
        // At the root there is nothing to remove, so "/../a" gives "/a". A dot segment in last
        // place leaves an empty segment behind, which keeps the closing slash: "/a/b/.." gives
        // "/a/".
        if (segment == "..") {
            if (!kept.empty()) kept.pop_back();
            if (last) kept.emplace_back();
        } else if (segment == ".") {
            if (last) kept.emplace_back();
        } else {
            kept.push_back(segment);
        }
        if (last) break;
        start = slash + 1;
    }
    std::string out = rooted ? "/" : "";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) out += '/';
        out += kept[i];
    }
    return out;
}

}  // namespace

// Percent-encoded dot segments are first spelled with plain dots, because remove_dot_segments
// knows only those: "/a/%2e%2E/b" becomes "/a/../b" and then "/b". With special set, a backslash
// also ends a segment and comes out as "/".
std::string resolved_url_path(std::string_view path, bool special) {
    std::string segments;
    segments.reserve(path.size());
    const auto is_one_dot = [](std::string_view s) { return s == "." || base::equals_ignore_ascii_case(s, "%2e"); };
    const auto is_two_dots = [](std::string_view s) {
        return s == ".." || base::equals_ignore_ascii_case(s, ".%2e") || base::equals_ignore_ascii_case(s, "%2e.") ||
               base::equals_ignore_ascii_case(s, "%2e%2e");
    };
    std::size_t start = 0;
    // After a trailing slash start equals the path's size; that last, empty segment adds nothing,
    // and the break ends the loop.
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && path[end] != '/' && !(special && path[end] == '\\')) ++end;
        const std::string_view segment = path.substr(start, end - start);
        if (is_one_dot(segment))
            segments += '.';
        else if (is_two_dots(segment))
            segments += "..";
        else
            segments += segment;
        if (end == path.size()) break;
        segments += '/';
        start = end + 1;
    }
    return remove_dot_segments(segments);
}

// The texts are string literals, so the returned view stays valid for the whole run.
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

// The run of scheme characters must start with a letter and end at a colon. "a/b:c" has no scheme,
// because the slash ends the run, but "localhost:80" is cut into the scheme "localhost" and the
// rest "80". Upper case is left for the caller to lower.
std::optional<SchemeCut> cut_scheme(std::string_view text) noexcept {
    if (text.empty() || !url_is_alpha(text[0])) return std::nullopt;
    std::size_t colon = 0;
    while (colon < text.size() && (url_is_alpha(text[colon]) || url_is_digit(text[colon]) || text[colon] == '+' ||
                                   text[colon] == '-' || text[colon] == '.'))
        ++colon;
    if (colon >= text.size() || text[colon] != ':') return std::nullopt;
    return SchemeCut{text.substr(0, colon), text.substr(colon + 1)};
}

// Only splits and judges nothing: characters, port digits and empty parts are left to the callers.
// The parts view rest, which must outlive them.
AuthorityCut cut_authority(std::string_view rest, bool backslash_is_slash) noexcept {
    AuthorityCut cut;
    std::size_t end = 0;
    while (end < rest.size() && rest[end] != '/' && rest[end] != '?' && rest[end] != '#' &&
           !(backslash_is_slash && rest[end] == '\\'))
        ++end;
    cut.authority = rest.substr(0, end);

    std::string_view host_port = cut.authority;
    // The last "@" separates, so "a@b@h" has the user information "a@b" and the host "h".
    if (const std::size_t at = host_port.rfind('@'); at != std::string_view::npos) {
        cut.user_info = host_port.substr(0, at);
        host_port.remove_prefix(at + 1);
    }
    // The port follows the first ":" that is not inside an IPv6 literal.
    cut.host = host_port;
    // "[::1]:80" gives the host "[::1]" and the port "80". For "h:" the port is present but empty,
    // which differs from "h", where it is not set.
    bool in_brackets = false;
    for (std::size_t i = 0; i < host_port.size(); ++i) {
        if (host_port[i] == '[') in_brackets = true;
        if (host_port[i] == ']') in_brackets = false;
        if (host_port[i] == ':' && !in_brackets) {
            cut.host = host_port.substr(0, i);
            cut.port = host_port.substr(i + 1);
            break;
        }
    }

    const std::string_view tail = rest.substr(end);
    // Whichever of "?" and "#" comes first decides. A "?" after the "#" is part of the fragment,
    // so "/p#a?b" has no query and the fragment "a?b".
    const std::size_t mark = tail.find_first_of("?#");
    cut.path = tail.substr(0, mark);
    if (mark == std::string_view::npos) return cut;
    if (tail[mark] == '#') {
        cut.fragment = tail.substr(mark + 1);
        return cut;
    }
    const std::size_t hash = tail.find('#', mark + 1);
    cut.query = tail.substr(mark + 1, hash == std::string_view::npos ? std::string_view::npos : hash - mark - 1);
    if (hash != std::string_view::npos) cut.fragment = tail.substr(hash + 1);
    return cut;
}

std::optional<std::uint16_t> parse_port(std::string_view digits) noexcept {
    if (digits.empty()) return std::nullopt;
    long value = 0;
    for (const char c : digits) {
        if (!url_is_digit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
        // Testing after each digit keeps value at 655359 or less, so no length of input can
        // overflow it. Leading zeros are accepted: "0080" gives 80.
        if (value > 65535) return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// Looks at the last label only, ignoring one trailing dot: "1.example" is a name, "example.1" has
// to be an IPv4 address. "09" counts as a number although it is not valid octal, so such a host
// ends as an error. A bare "0x" counts as well, in step with ipv4_number, which reads it as 0.
bool ends_in_a_number(std::string_view host) noexcept {
    if (host.ends_with('.')) host.remove_suffix(1);
    const std::size_t dot = host.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
    if (last.empty()) return false;
    bool all_digits = true;
    for (const char c : last) all_digits = all_digits && url_is_digit(c);
    if (all_digits) return true;
    if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
        for (const char c : last.substr(2))
            if (base::hex_value(c) < 0) return false;
        return true;
    }
    return false;
}

std::optional<std::array<std::uint8_t, 4>> parse_ipv4(std::string_view host) noexcept {
    std::array<std::uint64_t, 4> numbers{};
    std::size_t count = 0;
    std::size_t at = 0;
    while (true) {
        const std::size_t dot = host.find('.', at);
        const std::string_view part = host.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at);
        // One trailing dot is allowed: its empty part is no number.
        if (part.empty() && dot == std::string_view::npos && count > 0) break;
        if (count == numbers.size()) return std::nullopt;
        const auto n = ipv4_number(part);
        if (!n) return std::nullopt;
        numbers[count++] = *n;
        if (dot == std::string_view::npos) break;
        at = dot + 1;
    }
    for (std::size_t i = 0; i + 1 < count; ++i)
        if (numbers[i] > 255) return std::nullopt;
    const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - count));
    if (numbers[count - 1] >= limit) return std::nullopt;
    std::uint64_t address = numbers[count - 1];
    for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
    return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(address >> 24), static_cast<std::uint8_t>(address >> 16),
                                       static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)};
}

// Takes the literal without its brackets; with them ipv6_pieces finds no valid piece and the
// result is none.
std::optional<std::array<std::uint8_t, 16>> parse_ipv6(std::string_view literal) noexcept {
    const auto pieces = ipv6_pieces(literal);
    if (!pieces) return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < 8; ++i) {
        // The high byte goes first: the piece 0x2001 becomes the bytes 0x20 and 0x01.
        bytes[2 * i] = static_cast<std::uint8_t>((*pieces)[i] >> 8);
        bytes[2 * i + 1] = static_cast<std::uint8_t>((*pieces)[i] & 0xFF);
    }
    return bytes;
}

tl::expected<ParsedUrl, UrlFault> parse_url(std::string_view input) {
    // The cuts below view this copy, so it has to live to the end of the function; what goes into
    // url is copied.
    const std::string text = without_url_blanks(input);
    // Without a scheme the text could only be relative to a base, and there is none.
    const auto scheme_cut = cut_scheme(text);
    if (!scheme_cut) return tl::unexpected(UrlFault::RelativeWithoutBase);

    ParsedUrl url;
    // Lowered before the lookup, so that "HTTP" finds "http". special stays null for a scheme
    // outside the table.
    url.scheme = base::to_lower_ascii(scheme_cut->scheme);
    const SpecialScheme* special = nullptr;
    for (const auto& s : kUrlSpecialSchemes)
        if (s.name == url.scheme) special = &s;
    url.special = special != nullptr;

    std::string_view rest = scheme_cut->rest;
    const auto is_slash = [&](char c) { return c == '/' || (special && c == '\\'); };
    if (special && special->name == "file") {
        if (rest.size() < 2 || !is_slash(rest[0]) || !is_slash(rest[1])) {  // a path only
            keep_opaque_rest(rest, url);
            return url;
        }
        const AuthorityCut cut = cut_authority(rest.substr(2), true);
        // The whole authority is passed, not cut.host, because the split at the colon would turn
        // the drive "C:" into the host "C" with an empty port.
        auto host = parse_file_host(cut.authority);
        if (!host) return tl::unexpected(host.error());
        url.host = std::move(*host);
        keep_path_query_fragment(cut, url);
        if (!url.host) url.path = std::string(cut.authority) + url.path;  // "file://C:/x": the drive starts the path
        return url;
    }
    if (special) {
        // Any number of slashes (even none) may precede a special URL's authority.
        while (!rest.empty() && is_slash(rest[0])) rest.remove_prefix(1);
    } else {
        if (!rest.starts_with("//")) {  // an opaque or absolute path, no authority
            keep_opaque_rest(rest, url);
            return url;
        }
        rest.remove_prefix(2);
    }
    const AuthorityCut cut = cut_authority(rest, url.special);
    if (auto ok = parse_authority(cut, special, url); !ok) return tl::unexpected(ok.error());
    keep_path_query_fragment(cut, url);
    return url;
}

std::string serialise_url(const ParsedUrl& url) {
    std::string out = url.scheme + ":";
    if (url.host) {
        out += "//";
        if (!url.username.empty() || !url.password.empty()) {
            out += url.username;
            if (!url.password.empty()) out += ":" + url.password;
            out += "@";
        }
        out += *url.host;
        if (url.port) out += ":" + std::to_string(*url.port);
    }
    // Bytes a request cannot carry are percent-encoded, as a browser serialises
    // them, so that the text reads back as the same address.
    out += encode_unsendable(url.path);
    if (url.query) out += "?" + encode_unsendable(*url.query);
    if (url.fragment) out += "#" + encode_unsendable(*url.fragment);
    return out;
}

std::optional<std::string> join_url(std::string_view base, std::string_view reference) {
    const auto parsed = parse_url(base);
    // A base such as "mailto:a@b" has no authority to join a reference to.
    if (!parsed || !parsed->host) return std::nullopt;
    const std::string ref = without_url_blanks(reference);
    if (cut_scheme(ref)) return encode_unsendable(ref);  // absolute: it stands alone
    if (ref.starts_with("//")) return parsed->scheme + ":" + encode_unsendable(ref);

    // The base as written, cut the way parse_url cut it.
    const std::string base_text = without_url_blanks(base);
    // parse_url has already accepted this same text, so cut_scheme finds a scheme here and its
    // result can be dereferenced.
    std::string_view rest = cut_scheme(base_text)->rest;
    if (parsed->special && parsed->scheme != "file") {
        while (!rest.empty() && (rest[0] == '/' || rest[0] == '\\')) rest.remove_prefix(1);
    } else {
        rest.remove_prefix(2);  // "//": a file or non-special URL has a host only after it
    }
    const AuthorityCut base_cut = cut_authority(rest, parsed->special);
    const AuthorityCut ref_cut = cut_authority(ref, false);
    // A relative reference has no authority: what cut_authority took for one is
    // the first segment of its path.
    const std::string ref_path = encode_unsendable(std::string(ref_cut.authority) + std::string(ref_cut.path));

    std::string path;
    std::optional<std::string> query;
    if (ref_path.empty()) {
        path = std::string(base_cut.path);
        query = ref_cut.query ? optional_text(ref_cut.query) : optional_text(base_cut.query);
    } else {
        if (ref_path.starts_with('/')) {
            path = remove_dot_segments(ref_path);
        } else {
            // The reference replaces what follows the last slash: "/a/b" with "../c" merges to
            // "/a/../c" and resolves to "/c". An empty base path stands for "/", since "c" would
            // otherwise run into the host.
            const std::string_view base_path = base_cut.path.empty() ? std::string_view("/") : base_cut.path;
            const std::size_t last_slash = base_path.rfind('/');
            const std::string merged = std::string(base_path.substr(0, last_slash + 1)) + ref_path;
            path = remove_dot_segments(merged);
        }
        query = optional_text(ref_cut.query);
    }
    if (path.empty() && parsed->special) path = "/";
    // The authority is repeated as the base writes it, with user information and port. The base's
    // own fragment is not carried over.
    std::string out = parsed->scheme + "://" + std::string(base_cut.authority) + path;
    if (query) out += "?" + encode_unsendable(*query);
    if (ref_cut.fragment) out += "#" + encode_unsendable(*ref_cut.fragment);
    return out;
}

}  // namespace larkspin::text
