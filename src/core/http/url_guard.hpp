#pragma once
// The address checks of the client: which schemes a hop may use and, under the
// public-only guard, which hosts and connected addresses pass.
#include <string_view>

namespace larkspin::http {

// True for an absolute http or https address (scheme compared without case).
bool is_http_scheme(std::string_view url) noexcept;

// The public-only test of a hop's address text: base::is_public_http_url, with
// loopback hosts ("localhost", 127/8, ::1) let through when `allow_loopback`.
bool is_allowed_public_url(std::string_view url, bool allow_loopback);

}  // namespace larkspin::http
