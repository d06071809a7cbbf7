#pragma once
// The one-shot loopback listener of the browser sign-in: 127.0.0.1 on a port
// the system picks, answering only "/ls/callback", for at most 180 s on the
// program's clock. The wait blocks the calling thread (the blocking pool).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin::remote::auth {

class SignInListener {
public:
    // Listening once it returns, so a browser sent to it cannot arrive too early.
    static tl::expected<SignInListener, AppError> open();
    SignInListener(SignInListener&&) noexcept;
    SignInListener& operator=(SignInListener&&) noexcept;
    ~SignInListener();

    std::uint16_t port() const noexcept;
    // "http://127.0.0.1:<port>/ls/callback".
    std::string redirect_uri() const;

    struct Impl;

private:
    explicit SignInListener(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    friend tl::expected<std::string, AppError> wait_for_callback(SignInListener listener,
                                                                 std::string expected_state);
};

// The authorisation code of the first callback that carries one with
// `expected_state`. Requests for other paths, and callbacks without code and
// error or with one of them twice, get an empty 404 and the wait goes on; a
// callback with "error" or a wrong state ends it with its failure. The listener
// closes when this returns.
tl::expected<std::string, AppError> wait_for_callback(SignInListener listener, std::string expected_state);

}  // namespace larkspin::remote::auth
