#pragma once
// The browser sign-in to our own companion server: probe the address, open the
// loopback listener, send the browser to the server's authorisation page, take
// the code from the redirect, exchange it for a token pair, and store the
// binding and the pair together in the active profile. Blocks for up to about
// 3.5 minutes (the probe, the user in the browser, the exchange): run it on the
// blocking pool.
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote/remote_client.hpp"

namespace larkspin::remote::auth {

// Nothing is stored unless every step succeeds; then the previous binding's
// cursor, library and bootstrap time stay when the account is the same one, and
// the mirror is cleared when it is another.
tl::expected<void, AppError> begin_login(const RemoteAccess& access, std::string_view url);

// Hands `url` to the desktop's opener; "open_url: " + its text on failure.
tl::expected<void, AppError> open_in_browser(std::string_view url);

}  // namespace larkspin::remote::auth
