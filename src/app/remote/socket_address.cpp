/*
 * Turns the server's http or https address into the address of the sync socket, and takes such an
 * address apart for the upgrade request. socket_url() builds the text, is_cleartext_remote()
 * judges whether it would leave the machine unencrypted, and build_request() splits it into
 * connection fields and headers. Nothing is connected or resolved here, and no state is kept
 * between calls.
 */
#include "app/remote/socket_address.hpp"

#include "app/remote/header_value.hpp"
#include "core/base/strings.hpp"
#include "core/text/url_parse.hpp"

namespace larkspin::remote::socket {

namespace {

constexpr std::string_view kSocketPath = "/api/v2/sync/socket?after=";

bool starts_with_ignore_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && base::equals_ignore_ascii_case(text.substr(0, prefix.size()), prefix);
}

// Expects an IPv6 host in its brackets. Names other than "localhost" are not looked up and count
// as remote.
bool is_loopback_host(const std::string& host) {
    if (base::equals_ignore_ascii_case(host, "localhost")) return true;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        const auto v6 = text::parse_ipv6(std::string_view(host).substr(1, host.size() - 2));
        if (!v6) return false;
        // Only ::1 passes: the first fifteen bytes must be 0 and the last 1.
        for (std::size_t i = 0; i + 1 < v6->size(); ++i)
            if ((*v6)[i] != 0) return false;
        return (*v6)[15] == 1;
    }
    if (!text::ends_in_a_number(host)) return false;
    const auto v4 = text::parse_ipv4(host);
    return v4 && (*v4)[0] == 127;
}

}  // namespace

tl::expected<std::string, AppError> socket_url(std::string_view server_url, std::int64_t cursor) {
    // The scheme is read before the trailing "/" go, so "http://" alone still
    // names a (hostless) socket, which connecting then refuses.
    const auto rest_after = [&](std::size_t scheme_length) {
        std::string_view rest = server_url.substr(scheme_length);
        while (rest.ends_with('/')) rest.remove_suffix(1);
        return std::string(rest);
    };
    std::string out;
    if (starts_with_ignore_case(server_url, "https://")) {
        out = "wss://" + rest_after(8);
    } else if (starts_with_ignore_case(server_url, "http://")) {
        out = "ws://" + rest_after(7);
    } else {
        return tl::unexpected(AppError::other("server URL must start with http:// or https:// (got '" +
                                              std::string(server_url) + "')"));
    }
    return out + std::string(kSocketPath) + std::to_string(cursor);
}

bool is_cleartext_remote(std::string_view url) {
    if (!url.starts_with("ws://")) return false;
    const auto parsed = text::parse_url(url);
    if (!parsed || !parsed->host || parsed->host->empty()) return true;
    return !is_loopback_host(*parsed->host);
}

tl::expected<UpgradeRequest, AppError> build_request(std::string_view url, std::string_view access_token) {
    const auto parsed = text::parse_url(url);
    if (!parsed) return tl::unexpected(AppError::other("sync socket request build: " +
                                                       std::string(text::url_fault_text(parsed.error()))));
    if ((parsed->scheme != "ws" && parsed->scheme != "wss") || !parsed->host || parsed->host->empty())
        return tl::unexpected(AppError::other("sync socket request build: not a WebSocket address with a host"));
    UpgradeRequest out;
    out.tls = parsed->scheme == "wss";
    out.host = *parsed->host;
    out.host_header = *parsed->host;
    // Connecting needs the bare address while the Host header keeps the brackets: "[::1]:8080"
    // gives host "::1", port 8080 and host_header "[::1]:8080".
    if (out.host.size() > 2 && out.host.front() == '[') out.host = out.host.substr(1, out.host.size() - 2);
    out.port = parsed->port.value_or(out.tls ? 443 : 80);
    if (parsed->port) out.host_header += ":" + std::to_string(*parsed->port);
    out.target = parsed->path.empty() ? "/" : parsed->path;
    if (parsed->query) out.target += "?" + *parsed->query;
    out.authorization = "Bearer " + std::string(access_token);
    // A control character such as a line break would end the header early, so the token is refused
    // before a request exists.
    if (!header_value_safe(out.authorization))
        return tl::unexpected(AppError::other("invalid bearer header: the token holds a control character"));
    return out;
}

}  // namespace larkspin::remote::socket
