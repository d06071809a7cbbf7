/*
 * Sends one release-group search and turns the reply into candidates or a classified failure. The
 * checks run from the outside in: sending, status, body size, then parsing, and the first that
 * fails decides the kind. The scan reads that kind to choose between a retry, a skip and an end.
 */
#include "app/playlists/release_radar/search.hpp"

#include <utility>

#include "core/http/retry_after.hpp"
#include "core/metadata/http_base.hpp"
#include "core/metadata/provider_error.hpp"
#include "core/metadata/query.hpp"

namespace larkspin::release_radar::musicbrainz {

namespace {

LookupFailure radar_failure(LookupFailure::Kind kind, std::string text) { return LookupFailure{kind, std::move(text), {}}; }

}  // namespace

tl::expected<std::vector<RadarCandidate>, LookupFailure> search_release_groups(
    const metadata::musicbrainz::MusicbrainzReleaseClient& client, const ArtistQuery& artist,
    std::string_view window_start) {
    using Kind = LookupFailure::Kind;
    // The window goes into the query and again into parse_candidates below, so both work from the
    // same first day.
    const std::vector<metadata::QueryPair> query{{"query", search_query(artist, window_start)},
                                                 {"fmt", "json"},
                                                 {"limit", std::string(kReleaseGroupsAsked)}};
    http::Request request;
    request.url = metadata::with_query(client.base_url() + "/release-group", query);
    request.headers.push_back({"Accept", "application/json"});
    auto response = client.http().send(request);
    if (!response) return tl::unexpected(radar_failure(Kind::Transport, error::network_error_text(response.error())));
    const int status = response->status();
    // MusicBrainz answers 503 when a client asks too fast, so it counts as a slow-down like 429.
    // This must stand before the general status check, which would report it as Status and lose
    // the retry.
    if (status == 429 || status == 503) {
        LookupFailure limited = radar_failure(Kind::RateLimited, metadata::status_error_text(status));
        limited.retry_after = http::retry_after_secs(*response, http::kReleaseRadarRetryAfterCap);
        return tl::unexpected(std::move(limited));
    }
    if (!metadata::is_success_status(status))
        return tl::unexpected(radar_failure(Kind::Status, metadata::status_error_text(status)));
    auto body = metadata::read_capped_body(*response, kSearchAnswerCap);
    if (!body) {
        // A connection that breaks while the body is read counts as Transport, as a failed send
        // does, and adds to the scan's run of failures.
        const bool too_large = body.error().kind == metadata::CappedBodyError::Kind::TooLarge;
        return tl::unexpected(radar_failure(too_large ? Kind::TooLarge : Kind::Transport,
                                            metadata::ProviderError::from(body.error()).display()));
    }
    auto candidates = parse_candidates(*body, artist, window_start);
    if (!candidates) return tl::unexpected(radar_failure(Kind::Parse, std::move(candidates.error())));
    return std::move(*candidates);
}

}  // namespace larkspin::release_radar::musicbrainz
