/*
 * Fetches front covers through an HTTP client whose redirects are restricted and whose turns come
 * from a shared throttle. The constructor fixes the redirect rule, user agent and throttle;
 * fetch_front then checks the identifier, waits its turn inside the attempt hook, and reports rate
 * limiting back to the throttle.
 */
#include "core/metadata/cover_art_archive.hpp"

#include <utility>

#include "core/http/redirect_policies.hpp"
#include "core/metadata/http_base.hpp"
#include "core/metadata/slow_down.hpp"

namespace larkspin::metadata::coverartarchive {
namespace {

http::Client build_archive_client(const CoverArtArchiveConfig& config) {
    auto options = metadata_client_options(musicbrainz::user_agent(config.version, config.contact), kTimeout);
    options.max_redirects = kMaxRedirects;
    options.redirect_policy = config.redirect_policy;
    // A caller's policy wins. The default one copies both domains, since it is kept in the options
    // after the config reference is gone.
    if (!options.redirect_policy)
        options.redirect_policy = [archive = config.archive_domain,
                                   images = config.image_domain](const http::RedirectAttempt& attempt) {
            return redirect_policy(attempt, archive, images);
        };
    return build_http_client(std::move(options));
}

}  // namespace

http::RedirectVerdict redirect_policy(const http::RedirectAttempt& attempt, std::string_view archive_domain,
                                      std::string_view image_domain) {
    return http::archive_redirect(attempt, archive_domain, image_domain);
}

// The root and throttle are moved out of config before http_ is built from it, so
// build_archive_client must not read those two fields.
CoverArtArchiveClient::CoverArtArchiveClient(CoverArtArchiveConfig config)
    : archive_root_(std::move(config.archive_root)),
      throttle_(config.throttle ? std::move(config.throttle) : ::larkspin::musicbrainz::musicbrainz_throttle()),
      is_offline_(config.is_offline),
      http_(build_archive_client(config)) {}

tl::expected<std::optional<std::string>, ProviderError> CoverArtArchiveClient::fetch_front(
    std::string_view mbid, bool release_group) const {
    // A malformed identifier is a successful empty result, not an error.
    if (!musicbrainz::is_musicbrainz_id(mbid)) return std::optional<std::string>{};
    http::Request request;
    request.url = archive_root_ + (release_group ? "/release-group/" : "/release/") + std::string(mbid) + "/front-500";
    // One attempt: a rate-limit answer is not retried here, only handed on to
    // everybody's next turn.
    SlowDownPolicy policy;
    policy.max_attempts = 1;
    SlowDownHooks hooks;
    hooks.before_attempt = [this] { throttle_->wait_turn(); };
    auto image = fetch_with_slow_down_retries(http_, request, kCoverDownloadCap, policy, hooks, is_offline_);
    // Only the shared schedule changes here; the caller still receives the Status error.
    if (!image && image.error().kind == ProviderError::Kind::Status &&
        (image.error().status == 429 || image.error().status == 503))
        throttle_->back_off(kRateLimitBackoff);
    return image;
}

}  // namespace larkspin::metadata::coverartarchive
