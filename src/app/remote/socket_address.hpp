#pragma once
// Where the live sync socket connects and what its upgrade request carries:
// pure functions of the binding's server address, the cursor and the token.
#include <cstdint>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin::remote::socket {

// "wss://" for an https server, "ws://" for an http one (the scheme tested
// without regard to case, the rest kept as written, trailing "/" dropped), then
// "/api/v2/sync/socket?after=" and the cursor.
tl::expected<std::string, AppError> socket_url(std::string_view server_url, std::int64_t cursor);

// A "ws://" address whose host is not loopback (or that has none, or does not
// parse): the access token would cross the network unencrypted.
bool is_cleartext_remote(std::string_view url);

// What the connection needs of the address, and the one header the player adds.
struct UpgradeRequest {
    bool tls = false;
    std::string host;  // as the URL names it: IPv6 without brackets
    std::uint16_t port = 0;
    std::string target;         // path and query
    std::string host_header;    // host, with ":port" when the URL gave one
    std::string authorization;  // "Bearer <token>"
};
tl::expected<UpgradeRequest, AppError> build_request(std::string_view url, std::string_view access_token);

}  // namespace larkspin::remote::socket
