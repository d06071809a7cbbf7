#pragma once
// The system proxy for an address, read from the environment the way libcurl
// reads it: "http_proxy" for http (never the upper-case form, which a CGI
// server's request could set), "https_proxy" then "HTTPS_PROXY" for https, then
// "all_proxy" and "ALL_PROXY"; none when "no_proxy" (else "NO_PROXY") is "*" or
// names the host. The client hands the answer to libcurl itself, so that it
// knows for each request whether the address connected to is a proxy's.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::http {

// Reads one environment variable; none when it is not set.
using EnvReader = std::function<std::optional<std::string>(const char* name)>;

// The proxy address for `url` (http or https), or none for a direct connection.
// `env` defaults to the process environment.
std::optional<std::string> proxy_for(std::string_view url, const EnvReader& env = {});

// Whether the host `host` (lower case, no port, no brackets) is listed in the
// no_proxy text: "*", or comma- or space-separated names matched on whole
// trailing labels (a leading "." allowed), or IP addresses matched exactly.
bool no_proxy_names(std::string_view no_proxy, std::string_view host);

}  // namespace larkspin::http
