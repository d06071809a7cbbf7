#pragma once
// The companion-server account a record was listed under: the server's address,
// the account and the profile that signed in. Work queued under a scope is
// dropped when the profile's sign-in is no longer the scope's; logs show only
// the profile.
#include <cstdint>
#include <string>

namespace larkspin::remote::podcasts {

struct ServerScope {
    std::string server_url;
    std::string account_id;
    std::int64_t profile_id = 0;

    bool operator==(const ServerScope&) const = default;
};

}  // namespace larkspin::remote::podcasts
