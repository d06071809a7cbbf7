#pragma once
// The one token refresh of the process: POST "/api/v2/auth/refresh" with the
// refresh token, and the rotated pair stored. One refresh at a time; a caller
// that waited behind another takes the pair that one stored instead of spending
// its spent refresh token again.
#include <cstdint>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote/binding.hpp"
#include "app/remote/tokens.hpp"

namespace larkspin::remote {
struct RemoteAccess;
}

namespace larkspin::remote::client {

inline constexpr std::string_view kRefreshPath = "/api/v2/auth/refresh";

// The pair valid now. Fails with the profile check's error, "signed out while a
// token refresh was queued", "offline mode is on", "token refresh rejected with
// status N", "token refresh failed: ...", or a database error. Blocking.
tl::expected<tokens::StoredTokens, AppError> refresh_tokens(const RemoteAccess& access, std::int64_t profile_id,
                                                            const binding::RemoteBinding& binding,
                                                            const tokens::StoredTokens& tokens);

}  // namespace larkspin::remote::client
