#pragma once
// The companion server's token answer, of the code exchange that ends the
// browser sign-in and of every token refresh alike. Every member is required.
#include <cstdint>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/wire/describe.hpp"

namespace larkspin::remote {

struct AuthUserResponse {
    std::string id;
    std::string username;
    bool operator==(const AuthUserResponse&) const = default;
};
constexpr auto describe(wire::Tag<AuthUserResponse>) {
    return wire::record<AuthUserResponse>("AuthUserResponse", wire::field("id", &AuthUserResponse::id),
                                          wire::field("username", &AuthUserResponse::username));
}

// A token answer is a few hundred bytes: the body is read no further than
// 1 MiB, so a runaway answer cannot fill the memory.
constexpr std::uint64_t kTokenAnswerCap = 1U << 20U;

struct AuthTokensResponse {
    std::string access_token;
    std::string refresh_token;
    std::int64_t expires_in = 0;  // seconds; below 1: no expiry
    std::string device_id;
    AuthUserResponse user;
    bool operator==(const AuthTokensResponse&) const = default;
    // The whole answer text as one AuthTokensResponse; white space only may follow.
    static tl::expected<AuthTokensResponse, std::string> from_json(std::string_view text);
};
constexpr auto describe(wire::Tag<AuthTokensResponse>) {
    using T = AuthTokensResponse;
    return wire::record<T>("AuthTokensResponse", wire::field("access_token", &T::access_token),
                           wire::field("refresh_token", &T::refresh_token), wire::field("expires_in", &T::expires_in),
                           wire::field("device_id", &T::device_id), wire::field("user", &T::user));
}

}  // namespace larkspin::remote
