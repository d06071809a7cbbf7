#include "core/metadata/musicbrainz_release_client.hpp"

#include "core/metadata/http_base.hpp"
#include "core/metadata/musicbrainz_client.hpp"

namespace larkspin::metadata::musicbrainz {

MusicbrainzReleaseClient MusicbrainzReleaseClient::with_base_url(std::string_view base_url) {
    // "/" is one byte in UTF-8 and never part of a longer character, so
    // dropping it byte by byte cannot cut a character.
    while (!base_url.empty() && base_url.back() == '/') base_url.remove_suffix(1);
    return MusicbrainzReleaseClient(std::string(base_url),
                                    build_http_client(user_agent(kClientVersion, kDefaultContact), kReleaseRadarTimeout));
}

MusicbrainzReleaseClient MusicbrainzReleaseClient::default_endpoint() {
    return with_base_url(std::string(kDefaultServiceRoot) + "/ws/2");
}

}  // namespace larkspin::metadata::musicbrainz
