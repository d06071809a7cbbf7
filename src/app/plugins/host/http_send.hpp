#pragma once
// A plug-in's one way onto the network: one HTTP exchange with an address its
// allowlist grants, on the one client all plug-ins share. Redirects come back
// to the plug-in unfollowed, so the allowlist judges every address it reaches;
// the body is held whole, under a cap. Blocking (up to the client's 15 s).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "app/plugins/host/allowlist.hpp"
#include "core/http/client.hpp"

namespace larkspin::plugins::host {

// The largest response body handed to a plug-in; one byte more is refused.
inline constexpr std::uint64_t kMaxResponseBodyBytes = 10'485'760;

using HeaderPairs = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method;
    std::string url;
    HeaderPairs headers;  // in order; a repeated name sends every value
    std::optional<std::vector<std::uint8_t>> body;
};

struct HttpResponse {
    std::uint16_t status = 0;
    HeaderPairs headers;  // names lower-case; a value outside visible ASCII is empty
    std::vector<std::uint8_t> body;
    bool operator==(const HttpResponse&) const = default;
};

// The shared client: no redirect followed, 5 s to connect, 15 s for the whole
// exchange, the body capped, no User-Agent of its own.
http::Result<http::Client> make_plugin_http_client();

// Offline: status 503, nothing sent. Otherwise the exchange, or the refusal the
// plug-in reads: "permission denied: " + the URL as given, "invalid http
// method: " + the method, "response body too large", or the client's failure
// without any address in it.
tl::expected<HttpResponse, std::string> send(const http::Client& client, bool offline,
                                             const std::vector<AllowPattern>& allowlist, const HttpRequest& request);

}  // namespace larkspin::plugins::host
