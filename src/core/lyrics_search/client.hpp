#pragma once
// The one HTTP client of the lyrics search and the requests every provider
// sends through it: GET only, query pairs form-encoded in the provider's
// order, a status of 400 to 599 an Http error, redirects only between the
// services' own hosts and at most two in a row.
//
// A `Client` is a value, cheap to copy and usable from any thread; its copies
// share one connection cache and one set of settings.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/http/client.hpp"
#include "core/lyrics_search/error.hpp"
#include "core/lyrics_search/settings.hpp"
#include "core/metadata/query.hpp"

namespace larkspin::lyrics_search {

struct Client {
    http::Client http;
    std::shared_ptr<const SearchSettings> settings;
};

// "Larkspin/1.4 (" homepage ")".
std::string user_agent(const SearchSettings& settings);

// The hosts a redirect may lead to: the exact hosts of the LRCLIB, NetEase,
// Megalobiz, Musixmatch and Genius base addresses and
// "api." + the Genius domain, and any subdomain of the Musixmatch and Genius
// domains.
struct RedirectHosts {
    std::vector<std::string> exact;
    std::vector<std::string> domains;
};
RedirectHosts redirect_hosts(const SearchSettings& settings);

// The redirect rule: with three addresses requested already, "too many
// redirects"; a target without a host, "redirect target has no host"; a host
// outside `hosts` (compared exactly, as the URL reader normalised it),
// "redirect to disallowed host: " and the host.
tl::expected<http::RedirectAction, std::string> lyrics_redirect(const http::RedirectAttempt& attempt,
                                                                const RedirectHosts& hosts);

// Builds the client (connect and whole-exchange time-outs of the settings, the
// redirect rule, the body cap); Http when the HTTP library cannot start.
tl::expected<Client, SyncedLyricsError> build_client(SearchSettings settings);

// `url` with the query pairs, GET, the head awaited; a status of 400 to 599 is
// an Http error naming the final address. `cookie`, when given, is sent as the
// "Cookie" header.
tl::expected<http::Response, SyncedLyricsError> get(const Client& client, std::string_view url,
                                                    std::span<const metadata::QueryPair> query,
                                                    const std::optional<std::string>& cookie = std::nullopt);

// The error of a status of 400 to 599 ("HTTP status server error (503 Service
// Unavailable)"), naming `url` as a transport error does.
http::Error status_error(int status, std::string url);

constexpr bool is_error_status(int status) noexcept { return status >= 400 && status <= 599; }

}  // namespace larkspin::lyrics_search
