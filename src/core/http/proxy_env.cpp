/*
 * Picks the proxy for a URL from environment variables, read through the given reader or else from
 * the process. no_proxy is consulted first and can rule a proxy out; then the variable for the
 * scheme is tried, then all_proxy. No value means a direct connection.
 */
#include "core/http/proxy_env.hpp"

#include <cstdlib>

#include "core/base/strings.hpp"
#include "core/text/public_url.hpp"

namespace larkspin::http {
namespace {

std::optional<std::string> process_env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// A variable that is set but empty still counts as found, so an empty no_proxy hides NO_PROXY.
std::optional<std::string> first_set(const EnvReader& env, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (auto value = env(name)) return value;
    return std::nullopt;
}

// The host as no_proxy entries name it: a name, or an address without brackets.
std::optional<std::string> host_of(std::string_view url) {
    const auto parsed = text::parse_web_host(url);
    if (!parsed) return std::nullopt;
    return parsed->kind == text::WebHost::Kind::Name ? parsed->name : parsed->address;
}

}  // namespace

bool no_proxy_names(std::string_view no_proxy, std::string_view host) {
    while (!host.empty() && host.back() == '.') host.remove_suffix(1);
    std::size_t start = 0;
    while (start <= no_proxy.size()) {
        std::size_t end = no_proxy.find_first_of(", ", start);
        if (end == std::string_view::npos) end = no_proxy.size();
        std::string_view entry = no_proxy.substr(start, end - start);
        start = end + 1;
        if (entry.empty()) continue;
        if (entry == "*") return true;
        if (entry.front() == '[' && entry.back() == ']') entry = entry.substr(1, entry.size() - 2);
        while (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
        while (!entry.empty() && entry.back() == '.') entry.remove_suffix(1);
        if (entry.empty()) continue;
        // Only the entry is lower-cased, so the host must come in lower case to match.
        const std::string wanted = base::to_lower_ascii(entry);
        if (host == wanted) return true;
        if (host.size() > wanted.size() && host.ends_with(wanted) && host[host.size() - wanted.size() - 1] == '.')
            return true;
    }
    return false;
}

std::optional<std::string> proxy_for(std::string_view url, const EnvReader& given) {
    // The conditional yields a temporary, and binding it to this reference keeps it alive until
    // the function returns.
    const EnvReader& env = given ? given : EnvReader(process_env);
    const auto parsed = text::parse_web_host(url);
    if (!parsed) return std::nullopt;
    if (const auto no_proxy = first_set(env, {"no_proxy", "NO_PROXY"})) {
        const auto host = host_of(url);
        if (host && no_proxy_names(*no_proxy, *host)) return std::nullopt;
    }
    std::optional<std::string> proxy;
    if (parsed->scheme == "http")
        proxy = env("http_proxy");
    else if (parsed->scheme == "https")
        proxy = first_set(env, {"https_proxy", "HTTPS_PROXY"});
    if (!proxy) proxy = first_set(env, {"all_proxy", "ALL_PROXY"});
    // An empty https_proxy is not replaced by all_proxy above, so it turns the proxy off for
    // https.
    if (!proxy || proxy->empty()) return std::nullopt;
    return proxy;
}

}  // namespace larkspin::http
