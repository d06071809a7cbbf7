/*
 * Sends one artist search and decodes the answer. The call runs as a chain in which each step can
 * end it early: offline check, send, status check, capped body read, decode. Each failure becomes
 * its own ProviderError, so a caller can tell a refused status from an unreadable answer.
 */
#include "core/metadata/theaudiodb_client.hpp"

#include "core/metadata/query.hpp"
#include "core/text/percent.hpp"

namespace larkspin::metadata {

// The timeout is read from config_, not from the moved-from parameter; this relies on config_
// being declared before http_. Stripping final slashes keeps "base//key" out of the request
// address.
TheAudioDbClient::TheAudioDbClient(TheAudioDbConfig config)
    : config_(std::move(config)), http_(build_http_client(kTheAudioDbUserAgent, config_.timeout)) {
    while (config_.base.ends_with('/')) config_.base.pop_back();
}

tl::expected<std::optional<std::vector<theaudiodb::ArtistPayload>>, ProviderError> TheAudioDbClient::artist_info(
    std::string_view name) const {
    if (offline_now(config_.is_offline)) return tl::unexpected(ProviderError::offline());
    const QueryPair query[] = {{"s", std::string(name)}};
    http::Request request;
    // The key is a path segment: escaped, so a key from the settings cannot
    // reshape the address.
    request.url = with_query(config_.base + "/" + text::percent_encode(config_.api_key) + "/search.php", query);
    auto response = http_.send(request);
    if (!response) return tl::unexpected(ProviderError::http(response.error()));
    if (!is_success_status(response->status())) return tl::unexpected(ProviderError::bad_status(response->status()));
    auto body = read_capped_body(*response, kJsonAnswerCap);
    if (!body) return tl::unexpected(ProviderError::from(body.error()));
    auto answer = theaudiodb::parse_search_response(*body);
    if (!answer) return tl::unexpected(ProviderError::decode(std::move(answer.error())));
    // An empty optional here is still a success, distinct from the errors above.
    return std::move(answer->artists);
}

}  // namespace larkspin::metadata
