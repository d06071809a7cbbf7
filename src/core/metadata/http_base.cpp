#include "core/metadata/http_base.hpp"

#include <cstdlib>
#include <utility>

#include "core/logging/log.hpp"
#include "core/http/redirect_policies.hpp"

namespace larkspin::metadata {
namespace {

constexpr std::size_t kMaxRedirects = 10;

}  // namespace

bool offline_now(const OfflineCheck& is_offline) { return is_offline && is_offline(); }

http::ClientOptions metadata_client_options(std::string_view user_agent, std::chrono::milliseconds timeout) {
    http::ClientOptions options;
    options.user_agent = std::string(user_agent);
    // One limit for the whole exchange; no connect or wait limit of its own.
    options.connect_timeout = timeout;
    options.wait_timeout = timeout;
    options.total_timeout = timeout;
    // The policy gives the limit and its text; the client's own count stays above it.
    options.max_redirects = static_cast<int>(kMaxRedirects) + 1;
    options.redirect_policy = http::same_origin_redirect;
    // A target outside http and https leaves the origin too: its 3xx answer is
    // the caller's, as for any other target that is not followed.
    options.stop_on_refused_hop = true;
    return options;
}

http::Client build_http_client(http::ClientOptions options) {
    auto client = http::Client::create(std::move(options));
    if (!client) {
        log::error("larkspin::metadata", "cannot build the HTTP client of a metadata service",
                   {{"err", client.error().display()}});
        std::abort();
    }
    return std::move(*client);
}

http::Client build_http_client(std::string_view user_agent, std::chrono::milliseconds timeout) {
    return build_http_client(metadata_client_options(user_agent, timeout));
}

tl::expected<std::string, CappedBodyError> read_capped_body(http::Response& response, std::uint64_t limit) {
    auto body = response.read_all(limit);
    if (body) return std::move(*body);
    if (body.error().kind == http::Error::Kind::TooLarge)
        return tl::unexpected(CappedBodyError{CappedBodyError::Kind::TooLarge, {}, limit});
    return tl::unexpected(CappedBodyError{CappedBodyError::Kind::Http, body.error().display(), limit, body.error().kind});
}

std::string status_error_text(int status) {
    const char* side = status < 500 ? "client error" : "server error";
    return "HTTP status " + std::string(side) + " (" + std::to_string(status) + " " +
           std::string(http::reason_phrase(status)) + ")";
}

}  // namespace larkspin::metadata

namespace larkspin::error {

std::string network_error_text(const http::Error& error) { return error.display(); }

}  // namespace larkspin::error
