/*
 * Sends catalogue GET requests and sorts their failures into DeezerError cases. The search and
 * lookup methods only choose a path and a payload type; get passes them to get_text, which returns
 * the raw body after the offline, status and size checks, and then decodes it. Transport and
 * body-read errors pass through http_error_without_url with the request's address before they
 * reach the caller.
 */
#include "core/metadata/deezer_client.hpp"

#include "core/text/redaction.hpp"

namespace larkspin::metadata {
namespace {

using deezer::DeezerError;

// The transport's whole text, causes included, so that the request's address
// is taken out where it stands rather than cut back to its origin.
DeezerError transport_failure(const http::Error& error, std::string_view address) {
    return deezer::http_error_without_url(error::full_message({error.text, error.causes}), address);
}

}  // namespace

DeezerClient::DeezerClient(DeezerConfig config)
    : config_(std::move(config)), http_(build_http_client(kDeezerUserAgent, config_.timeout)) {
    while (config_.base.ends_with('/')) config_.base.pop_back();
}

DeezerClient::Result<std::string> DeezerClient::get_text(std::string_view path, std::span<const QueryPair> query,
                                                         ErrorStatus error_status) const {
    // Checked before anything is built, so an offline call sends nothing.
    if (offline_now(config_.is_offline)) return tl::unexpected(DeezerError{DeezerError::Offline{}});
    http::Request request;
    request.url = with_query(config_.base + std::string(path), query);
    auto response = http_.send(request);
    if (!response) return tl::unexpected(transport_failure(response.error(), request.url));
    const int status = response->status();
    // Tested ahead of error_status, so 429 means RateLimited even under ReadsBody.
    if (status == 429) return tl::unexpected(DeezerError{DeezerError::RateLimited{}});
    // With ReadsBody a 404 passes on to the body, where decoding can find the service's own error
    // object.
    if (error_status == ErrorStatus::Fails && status >= 400 && status <= 599)
        return tl::unexpected(DeezerError{DeezerError::Http{status_error_text(status)}});
    auto body = read_capped_body(*response, kJsonAnswerCap);
    if (!body) {
        // Exceeding the cap stays distinct from a broken transfer and carries the limit with it.
        if (body.error().kind == CappedBodyError::Kind::TooLarge)
            return tl::unexpected(DeezerError{DeezerError::TooLarge{body.error().limit}});
        return tl::unexpected(deezer::http_error_without_url(body.error().text, request.url));
    }
    return std::move(*body);
}

DeezerClient::Result<DeezerClient::Page<deezer::DeezerArtistHit>> DeezerClient::search_artist(std::string_view query) const {
    // The array outlives the call, which matters because get receives only a span over it.
    const QueryPair q[] = {{"q", std::string(query)}};
    return get<Page<deezer::DeezerArtistHit>>("/search/artist", q);
}

DeezerClient::Result<DeezerClient::Page<deezer::DeezerAlbumHit>> DeezerClient::search_album(std::string_view query) const {
    const QueryPair q[] = {{"q", std::string(query)}};
    return get<Page<deezer::DeezerAlbumHit>>("/search/album", q);
}

DeezerClient::Result<DeezerClient::Page<deezer::DeezerTrackHit>> DeezerClient::search_track(std::string_view query) const {
    const QueryPair q[] = {{"q", std::string(query)}};
    return get<Page<deezer::DeezerTrackHit>>("/search/track", q);
}

DeezerClient::Result<deezer::DeezerArtistHit> DeezerClient::get_artist(std::int64_t id) const {
    // The identifier goes into the path, not the query: 27 requests "/artist/27".
    return get<deezer::DeezerArtistHit>("/artist/" + std::to_string(id));
}

DeezerClient::Result<deezer::DeezerAlbumHit> DeezerClient::get_album(std::int64_t id) const {
    return get<deezer::DeezerAlbumHit>("/album/" + std::to_string(id));
}

DeezerClient::Result<deezer::DeezerPlaylist> DeezerClient::get_playlist(std::int64_t id) const {
    return get<deezer::DeezerPlaylist>("/playlist/" + std::to_string(id));
}

}  // namespace larkspin::metadata
