/*
 * Sets up the HTTP client of the lyrics search and sends its GET requests. build_client derives
 * the allowed redirect hosts from the settings and puts them in a hook that runs lyrics_redirect.
 * get sends through that client and hands back a response whose body is still to be read, or an
 * Http error for a failed transfer or an error status.
 */
#include "core/lyrics_search/client.hpp"

#include <algorithm>

#include "core/http/redirect_policies.hpp"
#include "core/lyrics_search/body.hpp"
#include "core/metadata/http_base.hpp"
#include "core/text/url_parse.hpp"

namespace larkspin::lyrics_search {
namespace {

// A URL that does not parse, one without a host and one with an empty host all give nullopt, so
// callers have one case to handle.
std::optional<std::string> host_of(std::string_view url) {
    auto parsed = text::parse_url(url);
    if (!parsed || !parsed->host || parsed->host->empty()) return std::nullopt;
    return *parsed->host;
}

bool has_subdomain_of(std::string_view host, std::string_view domain) {
    return host.size() > domain.size() + 1 && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

}  // namespace

std::string user_agent(const SearchSettings& settings) { return "Larkspin/1.4 (" + settings.homepage + ")"; }

RedirectHosts redirect_hosts(const SearchSettings& settings) {
    RedirectHosts hosts;
    // A base address without a usable host adds nothing to the list.
    for (const std::string* base : {&settings.lrclib_base, &settings.netease_base, &settings.megalobiz_base,
                                    &settings.musixmatch_base, &settings.genius_base})
        if (auto host = host_of(*base)) hosts.exact.push_back(std::move(*host));
    hosts.exact.push_back("api." + settings.genius_domain);
    hosts.domains = {settings.musixmatch_domain, settings.genius_domain};
    return hosts;
}

tl::expected<http::RedirectAction, std::string> lyrics_redirect(const http::RedirectAttempt& attempt,
                                                                const RedirectHosts& hosts) {
    if (attempt.requested.size() >= 3) return tl::unexpected(std::string(http::kTooManyRedirectsText));
    const auto host = host_of(attempt.next);
    if (!host) return tl::unexpected(std::string("redirect target has no host"));
    if (std::ranges::find(hosts.exact, *host) != hosts.exact.end()) return http::RedirectAction::Follow;
    // An empty domain has to be skipped, because has_subdomain_of would match it with any longer
    // host that ends in a dot.
    for (const auto& domain : hosts.domains)
        if (!domain.empty() && has_subdomain_of(*host, domain)) return http::RedirectAction::Follow;
    return tl::unexpected("redirect to disallowed host: " + *host);
}

tl::expected<Client, SyncedLyricsError> build_client(SearchSettings settings) {
    http::ClientOptions options;
    options.user_agent = user_agent(settings);
    options.connect_timeout = settings.connect_timeout;
    options.wait_timeout = settings.total_timeout;
    options.total_timeout = settings.total_timeout;
    // The rule below counts the chain itself; the client's own limit stays out of
    // its way.
    options.max_redirects = 10;
    // The hook owns its copy of the host list, so it does not depend on settings, which is moved
    // into the shared pointer at the end.
    options.redirect_hook = [hosts = redirect_hosts(settings)](const http::RedirectAttempt& attempt) {
        return lyrics_redirect(attempt, hosts);
    };
    options.max_body_bytes = kBodyCap;
    auto made = http::Client::create(std::move(options));
    if (!made) return tl::unexpected(http_error(std::move(made.error())));
    return Client{std::move(*made), std::make_shared<const SearchSettings>(std::move(settings))};
}

http::Error status_error(int status, std::string url) {
    http::Error e;
    e.kind = http::Error::Kind::Transfer;
    // Builds the text while url still holds the address; the next statement moves it away.
    e.text = metadata::status_error_text(status) + " for url (" + url + ")";
    e.url = std::move(url);
    return e;
}

tl::expected<http::Response, SyncedLyricsError> get(const Client& client, std::string_view url,
                                                    std::span<const metadata::QueryPair> query,
                                                    const std::optional<std::string>& cookie) {
    http::Request request;
    request.url = metadata::with_query(url, query);
    if (cookie) request.headers.push_back(http::Header{"Cookie", *cookie});
    auto response = client.http.send(request);
    if (!response) return tl::unexpected(http_error(std::move(response.error())));
    // An answer with an error status is a completed transfer for the HTTP client, so it is turned
    // into an error here. The address is the one reached after redirects.
    if (is_error_status(response->status()))
        return tl::unexpected(http_error(status_error(response->status(), response->final_url())));
    return std::move(*response);
}

}  // namespace larkspin::lyrics_search
