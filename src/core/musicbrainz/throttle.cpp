#include "core/musicbrainz/throttle.hpp"

namespace larkspin::musicbrainz {

std::shared_ptr<MusicbrainzThrottle> musicbrainz_throttle() {
    // The service's limit is per client address, not per caller, so the process
    // holds exactly one throttle; the static's initialisation is the once-only
    // creation that concurrent first calls wait for.
    static const std::shared_ptr<MusicbrainzThrottle> shared =
        std::make_shared<MusicbrainzThrottle>(kMinRequestSpacing);
    return shared;
}

}  // namespace larkspin::musicbrainz
