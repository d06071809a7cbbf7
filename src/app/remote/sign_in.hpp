#pragma once
// The browser sign-in to our own companion server: probe the address, open the
// loopback listener, send the browser to the server's authorisation page, take
// the code from the redirect, exchange it for a token pair, and store the
// binding and the pair together in the active profile. Blocks for up to about
// 3.5 minutes (the probe, the user in the browser, the exchange): run it on the
// blocking pool.
#include <string>
#include <string_view>
#include <utility>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote/remote_client.hpp"
#include "core/base/blocking_task.hpp"

namespace larkspin::remote::auth {

// Nothing is stored unless every step succeeds; then the previous binding's
// cursor, library and bootstrap time stay when the account is the same one, and
// the mirror is cleared when it is another.
tl::expected<void, AppError> begin_login(const RemoteAccess& access, std::string_view url);

// Hands `url` to the desktop's opener; "open_url: " + its text on failure.
tl::expected<void, AppError> open_in_browser(std::string_view url);

// Runs `wait` (the wait for the browser's callback, answering the code) as the
// sign-in's blocking task: its own error passes unchanged, and a wait that does
// not complete answers "sign-in listener failed: " and what escaped it.
template <class Wait>
tl::expected<std::string, AppError> await_sign_in(Wait&& wait) {
    auto waited = base::run_blocking_task(std::forward<Wait>(wait));
    if (!waited) return tl::unexpected(AppError::other("sign-in listener failed: " + waited.error()));
    return *std::move(waited);
}

}  // namespace larkspin::remote::auth
