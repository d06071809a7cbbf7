#pragma once
// Classifying and taking apart web addresses by their text alone (no URL parser,
// no network): the checks that redirect policies, feed fetchers and the Deezer
// helpers share.
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::text {

// Whether the text, trimmed of Unicode white space and compared without ASCII
// case, starts with "http://" or "https://".
bool is_http_url(std::string_view text);

struct HttpUrlParts {
    std::string host;  // ASCII letters lower-cased
    std::string path;  // after the first "/" of the address, without query or fragment
    bool operator==(const HttpUrlParts&) const = default;
};

// Host and path of an http(s) address, or of "host/path" without a scheme. None
// for an empty host or one carrying user information ("@") or a port (":").
// The scheme is matched exactly (lower case); the text is not trimmed.
std::optional<HttpUrlParts> split_http_url(std::string_view text);

// Whether the address's host is one of Deezer's own hosts.
bool is_deezer_link(std::string_view text);

}  // namespace larkspin::text
