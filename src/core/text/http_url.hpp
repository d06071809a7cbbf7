#pragma once
// Web links as people paste them: the scheme test that redirect policies and
// playlist readers share, and the host and path of a link with or without its
// "http(s)://", cut by the one URL reader (url_parse.hpp).
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::text {

// Whether `text`, compared without ASCII case, starts with "http://" or
// "https://". Nothing is trimmed.
bool has_http_scheme(std::string_view text) noexcept;

// has_http_scheme of the text trimmed of Unicode white space.
bool is_http_url(std::string_view text);

struct HttpUrlParts {
    std::string host;  // ASCII letters lower-cased; with its ":port" in split_http_link
    std::string path;  // after the first "/" of the address, without query or fragment
    bool operator==(const HttpUrlParts&) const = default;
};

// Host (with any port) and path of an http(s) address, or of "host/path" without
// a scheme. None for an empty host or one carrying user information ("@"). The
// scheme is matched exactly (lower case); the text is not trimmed.
std::optional<HttpUrlParts> split_http_link(std::string_view text);

// split_http_link, and none for a host with a port (":").
std::optional<HttpUrlParts> split_http_url(std::string_view text);

// Whether the address's host is one of Deezer's own hosts.
bool is_deezer_link(std::string_view text);

}  // namespace larkspin::text
