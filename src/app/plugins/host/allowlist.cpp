#include "app/plugins/host/allowlist.hpp"

#include "core/base/strings.hpp"
#include "core/text/path_glob.hpp"
#include "core/text/url_parse.hpp"

namespace larkspin::plugins::host {
namespace {

constexpr std::string_view kSchemeSeparator = "://";

HostError pattern_fault(std::string_view pattern, std::string reason) {
    return HostError::invalid_pattern(std::string(pattern), std::move(reason));
}

// The host as the URL reader serialises it, or the reader's fault text.
tl::expected<std::string, std::string> parse_host(std::string_view host) {
    // Wrapping the host in a minimal http URL gives it the same reading as the host of a request.
    auto parsed = text::parse_url("http://" + std::string(host) + "/");
    if (!parsed) return tl::unexpected(std::string(text::url_fault_text(parsed.error())));
    if (!parsed->host || parsed->host->empty()) return tl::unexpected(std::string(text::url_fault_text(text::UrlFault::EmptyHost)));
    return *parsed->host;
}

// An IPv6 literal is bracketed; an IPv4 host ends in a number. Anything else the
// reader accepted for http is a domain name.
bool is_domain_name(std::string_view host) {
    return !host.empty() && !host.starts_with('[') && !text::ends_in_a_number(host);
}

// Decimal 0 to 65535, one leading "+" allowed.
std::optional<std::uint16_t> pattern_port(std::string_view text) {
    // Only one sign is removed: "+80" gives 80, while "++80" fails at the second sign in the loop.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // Testing after every digit keeps the value at 65535 or less before the next
        // multiplication, so it cannot overflow however long the text is. "65536" passes as 6553
        // and is refused at its last digit.
        if (value > 65535) return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// Both parts are views into the pattern's text and must not outlive it. A port that is present but
// empty, as in "host:", is different from no port and is refused later by pattern_port.
struct HostAndPort {
    std::string_view host;
    std::optional<std::string_view> port;
};

tl::expected<HostAndPort, std::string> split_authority(std::string_view authority) {
    // The bracketed form is handled first because an IPv6 address contains colons itself.
    // "[::1]:8080" splits into "[::1]", brackets kept, and "8080".
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return tl::unexpected(std::string("unclosed IPv6 literal"));
        const auto after = authority.substr(close + 1);
        if (after.empty()) return HostAndPort{authority, std::nullopt};
        if (!after.starts_with(':')) return tl::unexpected(std::string("junk after the IPv6 literal"));
        return HostAndPort{authority.substr(0, close + 1), after.substr(1)};
    }
    // The split is at the first colon, so "a:1:2" leaves "1:2" as the port, which pattern_port
    // refuses.
    const auto colon = authority.find(':');
    if (colon == std::string_view::npos) return HostAndPort{authority, std::nullopt};
    return HostAndPort{authority.substr(0, colon), authority.substr(colon + 1)};
}

// Fills in the host kind, and the host unless any is allowed; on an error neither is set. The two
// accepted star forms are tested before the general refusal of stars: "*.example.com" becomes a
// wildcard over "example.com", while "a.*.com" and "*a.com" are refused.
tl::expected<void, std::string> compile_host(std::string_view host, AllowPattern& out) {
    constexpr std::string_view kOnlyFirstLabel = "only the first label of a host may be `*`";
    if (host == "*") {
        out.host_kind = HostKind::Any;
        return {};
    }
    if (host.starts_with("*.")) {
        const auto rest = host.substr(2);
        if (rest.find('*') != std::string_view::npos) return tl::unexpected(std::string(kOnlyFirstLabel));
        auto domain = parse_host(rest);
        if (!domain) return tl::unexpected(domain.error());
        // Subdomains exist only under a name, so "*.1.2.3.4" is refused.
        if (!is_domain_name(*domain)) return tl::unexpected(std::string("a wildcard host must end in a domain name"));
        out.host_kind = HostKind::Wildcard;
        out.host = std::move(*domain);
        return {};
    }
    if (host.find('*') != std::string_view::npos) return tl::unexpected(std::string(kOnlyFirstLabel));
    auto exact = parse_host(host);
    if (!exact) return tl::unexpected(exact.error());
    out.host_kind = HostKind::Exact;
    out.host = std::move(*exact);
    return {};
}

bool has_any_of(std::string_view text, std::string_view bytes) { return text.find_first_of(bytes) != std::string_view::npos; }

bool port_matches(const AllowPattern& pattern, const text::ParsedUrl& url) {
    if (!pattern.port) return !url.port;
    const std::uint16_t effective = url.port ? *url.port : (url.scheme == "https" ? 443 : 80);
    return effective == *pattern.port;
}

// "a.b" before ".domain": at least one label, none of them empty.
bool is_subdomain_of(std::string_view host, std::string_view domain) {
    // For the domain "example.com", "a.example.com" leaves the prefix "a." and passes.
    // "example.com" itself is too short, and "badexample.com" fails because its prefix "bad" does
    // not end in a dot.
    if (host.size() <= domain.size() + 1 || !host.ends_with(domain)) return false;
    const auto prefix = host.substr(0, host.size() - domain.size());
    if (!prefix.ends_with('.')) return false;
    const auto labels = prefix.substr(0, prefix.size() - 1);
    if (labels.empty() || labels.starts_with('.') || labels.find("..") != std::string_view::npos) return false;
    return true;
}

bool host_matches(const AllowPattern& pattern, std::string_view host) {
    switch (pattern.host_kind) {
        case HostKind::Exact: return host == pattern.host;
        case HostKind::Wildcard: return is_domain_name(host) && is_subdomain_of(host, pattern.host);
        // A lone star covers domain names only; an IP address has to be spelled out in an exact
        // pattern.
        case HostKind::Any: return is_domain_name(host);
    }
    return false;
}

// The request's text must say what the reader read: a text it would rewrite
// (a default port, a short IPv4 form, a non-ASCII host) could mean something
// else to whoever wrote the pattern.
bool written_as_parsed(std::string_view url, const text::ParsedUrl& parsed) {
    const auto separator = url.find(kSchemeSeparator);
    if (separator == std::string_view::npos) return false;
    if (!base::equals_ignore_ascii_case(url.substr(0, separator), parsed.scheme)) return false;
    auto authority = url.substr(separator + kSchemeSeparator.size());
    // The authority ends at the first of these characters, or at the end of the text. The
    // backslash is among them because URL readers take it for a slash in http and https.
    authority = authority.substr(0, authority.find_first_of("/?\\#"));
    std::string host_and_port = parsed.host.value_or("");
    if (parsed.port) host_and_port += ":" + std::to_string(*parsed.port);
    return base::equals_ignore_ascii_case(authority, host_and_port);
}

}  // namespace

tl::expected<AllowPattern, HostError> compile_pattern(std::string_view pattern) {
    const auto separator = pattern.find(kSchemeSeparator);
    if (separator == std::string_view::npos) return tl::unexpected(pattern_fault(pattern, "expected scheme://host/path"));
    AllowPattern out;
    out.scheme = base::to_lower_ascii(pattern.substr(0, separator));
    if (out.scheme != "http" && out.scheme != "https")
        return tl::unexpected(pattern_fault(pattern, "scheme " + out.scheme + " is not http or https"));
    const auto rest = pattern.substr(separator + kSchemeSeparator.size());
    const auto slash = rest.find('/');
    const auto authority = rest.substr(0, slash);
    // A pattern without a path gets "/", which stands for the root path and not for every path.
    const std::string_view path = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
    if (has_any_of(authority, "#?@\\"))
        return tl::unexpected(pattern_fault(pattern, "the host part holds user info or a separator"));
    if (has_any_of(path, "#?\\"))
        return tl::unexpected(pattern_fault(pattern, "the path part holds a backslash, a query or a fragment"));
    auto split = split_authority(authority);
    if (!split) return tl::unexpected(pattern_fault(pattern, split.error()));
    if (split->port) {
        out.port = pattern_port(*split->port);
        // pattern_port's empty answer must become an error here; left in place, it would read as a
        // pattern without a port.
        if (!out.port) return tl::unexpected(pattern_fault(pattern, "bad port " + std::string(*split->port)));
    }
    if (auto host = compile_host(split->host, out); !host) return tl::unexpected(pattern_fault(pattern, host.error()));
    out.path_glob = std::string(path);
    return out;
}

tl::expected<std::vector<AllowPattern>, HostError> compile_allowlist(const std::vector<std::string>& patterns) {
    std::vector<AllowPattern> compiled;
    compiled.reserve(patterns.size());
    for (const auto& text : patterns) {
        auto pattern = compile_pattern(text);
        if (!pattern) return tl::unexpected(std::move(pattern.error()));
        compiled.push_back(std::move(*pattern));
    }
    return compiled;
}

std::optional<std::string> allowed_url(const std::vector<AllowPattern>& allowlist, std::string_view url) {
    // An empty list allows nothing.
    if (allowlist.empty()) return std::nullopt;
    auto parsed = text::parse_url(url);
    if (!parsed || !parsed->host) return std::nullopt;
    if (!parsed->username.empty() || !parsed->password.empty()) return std::nullopt;
    // This has to run before the path is resolved and the fragment dropped, while the parsed parts
    // still describe the text as it was given.
    if (!written_as_parsed(url, *parsed)) return std::nullopt;
    // Matched and sent as resolved: the HTTP library would resolve "/api/../x"
    // itself, past a pattern that allowed only "/api/".
    parsed->path = text::resolved_url_path(parsed->path, parsed->special);
    parsed->fragment.reset();  // never sent
    for (const auto& pattern : allowlist) {
        if (!port_matches(pattern, *parsed) || pattern.scheme != parsed->scheme) continue;
        if (!host_matches(pattern, *parsed->host)) continue;
        // Only the path is held against the glob, so a query has no influence on the decision. The
        // parsed URL is the same for every pattern, so the order of the list does not change the
        // text returned.
        if (text::path_glob_match(pattern.path_glob, parsed->path)) return text::serialise_url(*parsed);
    }
    return std::nullopt;
}

}  // namespace larkspin::plugins::host
