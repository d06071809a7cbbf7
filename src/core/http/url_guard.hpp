#pragma once
// The address checks of the client: under the public-only guard, which hop
// addresses pass (the scheme test is text::has_http_scheme).
#include <string_view>

namespace larkspin::http {

// The public-only test of a hop's address text: text::is_public_http_url, with
// loopback hosts ("localhost", 127/8, ::1) let through when `allow_loopback`.
bool is_allowed_public_url(std::string_view url, bool allow_loopback);

}  // namespace larkspin::http
