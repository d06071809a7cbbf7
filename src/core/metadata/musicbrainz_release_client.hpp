#pragma once
// The MusicBrainz client of the release radar: the web service's base address
// and an HTTP client with the product's fixed user agent and a 15 s time-out.
// The radar sends its own release-group queries through it, taking turns from
// the process's one MusicbrainzThrottle like every other MusicBrainz request.
#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include "core/http/client.hpp"

namespace larkspin::metadata::musicbrainz {

inline constexpr std::chrono::milliseconds kReleaseRadarTimeout{15'000};

class MusicbrainzReleaseClient {
public:
    // The client on `base_url` with every trailing "/" removed. Sends nothing.
    static MusicbrainzReleaseClient with_base_url(std::string_view base_url);
    // The client on the public web service, version 2 ("/ws/2").
    static MusicbrainzReleaseClient default_endpoint();

    // Without trailing "/"; request paths are appended after a "/".
    const std::string& base_url() const noexcept { return base_url_; }
    const http::Client& http() const noexcept { return http_; }

private:
    MusicbrainzReleaseClient(std::string base_url, http::Client http)
        : base_url_(std::move(base_url)), http_(std::move(http)) {}

    std::string base_url_;
    http::Client http_;
};

}  // namespace larkspin::metadata::musicbrainz
