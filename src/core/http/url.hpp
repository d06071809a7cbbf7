#pragma once
// Absolute URLs read the way the HTTP client reads them.
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::http {

struct UrlParts {
    std::string scheme;               // lower case
    std::string host;                 // empty when the URL has none; lower case for http(s)
    std::optional<std::string> port;  // only a port other than the scheme's default
    std::string path;                 // "/" at least for http(s)
};

// None when the text is not an absolute URL with a scheme.
std::optional<UrlParts> parse_url(std::string_view text);

// `reference` resolved against `base` (a relative playlist entry, a Location
// header); none when either does not parse.
std::optional<std::string> join_url(std::string_view base, std::string_view reference);

}  // namespace larkspin::http
