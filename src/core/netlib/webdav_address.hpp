#pragma once
// The addresses of a WebDAV source: its base URL, the URL of a path inside it,
// the segments of an answer's href, and which redirects are followed.
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "core/http/client.hpp"
#include "core/netlib/net_error.hpp"

namespace larkspin::netlib::webdav {

// The address as typed, read by the URL Standard: https, or http when the source
// allows plain http (else kPlainHttpNotAccepted); no credentials in it; query,
// fragment and trailing "/" removed (a bare host keeps "/"). Failures are
// NetError::Protocol "not a valid address", "plain-http-not-accepted", "not an
// http(s) address", "the address must not contain credentials".
tl::expected<std::string, NetError> normalize_endpoint(std::string_view address, bool allow_plain_http);

// The base URL with each segment of `path` appended, percent-encoded, and a
// trailing "/" when `trailing_slash`. NetError::Protocol "not a valid address"
// when the base does not parse.
tl::expected<std::string, NetError> resource_url(std::string_view base, std::string_view path, bool trailing_slash);

// "%XX" becomes its byte, any other "%" stays; invalid UTF-8 becomes U+FFFD.
std::string percent_decode(std::string_view segment);

// The decoded path segments of an href (an absolute URL or a path): after
// "scheme://host" when present, cut at "#" or "?", empty pieces dropped.
std::vector<std::string> href_segments(std::string_view href);

// Follows a redirect unless it goes from https to plain http, or the chain holds
// 5 or more addresses already; the redirect answer itself is then the answer.
tl::expected<http::RedirectAction, std::string> redirect_policy(const http::RedirectAttempt& attempt);

}  // namespace larkspin::netlib::webdav
