/*
 * Sends one plug-in request through the shared client and copies the answer into plain values. The
 * checks run in a fixed order: offline state, allowlist, method, and only then the network. The
 * address that goes out is the one the allowlist check returned, not the plug-in's own text, so
 * what was checked is what is sent. Any HTTP status is a success here; errors are refusals and
 * failed transfers.
 */
#include "app/plugins/host/http_send.hpp"

#include "core/base/strings.hpp"
#include "core/http/header_syntax.hpp"
#include "core/http/redirect_policies.hpp"
#include "core/text/redaction.hpp"

namespace larkspin::plugins::host {
namespace {

constexpr int kOfflineStatus = 503;

// Tab and the bytes 32 to 126 pass, and so does an empty value; DEL (127), other control bytes and
// all bytes of a non-ASCII UTF-8 character do not.
bool is_visible_ascii(std::string_view value) {
    for (const char c : value) {
        const auto b = static_cast<unsigned char>(c);
        if (b != '\t' && (b < 32 || b > 126)) return false;
    }
    return true;
}

HeaderPairs plugin_headers(const std::vector<http::Header>& headers) {
    HeaderPairs out;
    out.reserve(headers.size());
    // A value that fails the test becomes empty while its name stays, so the plug-in still sees
    // that the header was there. Repeated headers remain separate pairs.
    for (const auto& header : headers)
        out.emplace_back(base::to_lower_ascii(header.name), is_visible_ascii(header.value) ? header.value : "");
    return out;
}

http::Request client_request(const HttpRequest& request, std::string url) {
    http::Request out;
    out.method = request.method;
    out.url = std::move(url);
    out.headers.reserve(request.headers.size());
    for (const auto& [name, value] : request.headers) out.headers.push_back({name, value});
    // A present but empty body is still set; only a missing one is left out.
    if (request.body) out.body = std::string(request.body->begin(), request.body->end());
    return out;
}

}  // namespace

http::Result<http::Client> make_plugin_http_client() {
    http::ClientOptions options;
    options.connect_timeout = std::chrono::seconds(5);
    options.wait_timeout = std::chrono::seconds(15);
    options.total_timeout = std::chrono::seconds(15);
    // One hop allowed so that the policy is asked, and it stops at every
    // redirect: the plug-in gets the 3xx answer itself.
    options.max_redirects = 1;
    options.redirect_policy = &http::never_follow_redirect;
    options.stop_on_refused_hop = true;
    options.max_body_bytes = kMaxResponseBodyBytes;
    return http::Client::create(std::move(options));
}

tl::expected<HttpResponse, std::string> send(const http::Client& client, bool offline,
                                             const std::vector<AllowPattern>& allowlist, const HttpRequest& request) {
    // Comes before the allowlist, so while offline even an address that would be refused gets this
    // empty 503 answer.
    if (offline) return HttpResponse{kOfflineStatus, {}, {}};
    auto url = allowed_url(allowlist, request.url);
    if (!url) return tl::unexpected("permission denied: " + request.url);
    if (!http::is_token(request.method)) return tl::unexpected("invalid http method: " + request.method);
    auto response = client.send(client_request(request, std::move(*url)));
    if (!response) return tl::unexpected(response.error().display());
    HttpResponse out;
    out.status = static_cast<std::uint16_t>(response->status());
    out.headers = plugin_headers(response->headers());
    auto body = response->read_all(kMaxResponseBodyBytes);
    if (!body) {
        // Exceeding the size limit gets a fixed text; other read failures are reported with their
        // chain of causes.
        if (body.error().kind == http::Error::Kind::TooLarge) return tl::unexpected(std::string("response body too large"));
        return tl::unexpected(error::full_message(error::ErrorChain{body.error().text, body.error().causes}));
    }
    out.body.assign(body->begin(), body->end());
    return out;
}

}  // namespace larkspin::plugins::host
