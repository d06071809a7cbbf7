#pragma once
// Front covers from the Cover Art Archive, in the 500-pixel size the archive
// offers as "front-500". Its requests take their turns from the same process-wide
// MusicbrainzThrottle as the MusicBrainz requests, so covers and lookups together
// keep one request per 1.1 s, and a rate-limit answer from the archive delays the
// MusicBrainz requests too.
//
// Built where needed; building sends nothing. Any number of threads may use one
// client. fetch_front blocks the calling thread.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/http/client.hpp"
#include "core/metadata/http_base.hpp"
#include "core/metadata/musicbrainz_client.hpp"
#include "core/metadata/provider_error.hpp"
#include "core/musicbrainz/throttle.hpp"

namespace larkspin::metadata::coverartarchive {

// The archive's root address (a setting).
inline constexpr std::string_view kDefaultArchiveRoot = "https://coverartarchive.org";
inline constexpr std::string_view kDefaultArchiveDomain = "coverartarchive.org";
inline constexpr std::string_view kDefaultImageDomain = "archive.org";
inline constexpr std::chrono::milliseconds kTimeout{30'000};
// A rate-limit answer (429, 503) pushes every later MusicBrainz and archive
// request of the process out by this much.
inline constexpr std::chrono::milliseconds kRateLimitBackoff{5'000};
// The archive answers with a redirect to its image store; at most this many are
// followed.
inline constexpr int kMaxRedirects = 5;

// The client's redirect rule: at most five redirects, each to an https address
// on `archive_domain` or `image_domain` or a subdomain of either (compared
// without ASCII case); any other target is not followed, so its redirect answer
// becomes the response.
http::RedirectVerdict redirect_policy(const http::RedirectAttempt& attempt,
                                      std::string_view archive_domain = kDefaultArchiveDomain,
                                      std::string_view image_domain = kDefaultImageDomain);

struct CoverArtArchiveConfig {
    std::string archive_root = std::string(kDefaultArchiveRoot);
    // For the user agent, "Larkspin/{version} ( {contact} )" as MusicBrainz gets it.
    std::string version = std::string(musicbrainz::kClientVersion);
    std::string contact = std::string(musicbrainz::kDefaultContact);
    // The two domains of the archive's redirect rule (settings): the archive's
    // own and its image store's, where it redirects for the image.
    std::string archive_domain = std::string(kDefaultArchiveDomain);
    std::string image_domain = std::string(kDefaultImageDomain);
    // The shared throttle; empty: the process's one (musicbrainz_throttle()).
    std::shared_ptr<::larkspin::musicbrainz::MusicbrainzThrottle> throttle;
    // Which redirects to follow. Empty: the archive rule (redirect_policy
    // on the two domains above: https on either or a subdomain of either, at
    // most five hops); any other target hands the redirect answer back, which
    // fails with Status.
    http::RedirectPolicy redirect_policy;
    // offline::is_offline from the app; asked before the request.
    OfflineCheck is_offline;
};

class CoverArtArchiveClient {
public:
    explicit CoverArtArchiveClient(CoverArtArchiveConfig config);

    // The front image of a release (or of a release group) as the archive sends
    // it, under the 16 MiB cap; none for 404 and for an identifier that is not a
    // MusicBrainz one (nothing sent, no throttle turn). 429 and 503 back the
    // shared throttle off by 5 s and fail with Status; there is no retry here.
    tl::expected<std::optional<std::string>, ProviderError> fetch_front(std::string_view mbid,
                                                                       bool release_group) const;

private:
    std::string archive_root_;
    std::shared_ptr<::larkspin::musicbrainz::MusicbrainzThrottle> throttle_;
    OfflineCheck is_offline_;
    http::Client http_;
};

}  // namespace larkspin::metadata::coverartarchive
