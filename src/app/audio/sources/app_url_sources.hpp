#pragma once
// The application's URL sources: the HTTP stream source (its station titles
// published through the now-playing slot), the live stations whose buffer
// becomes the player's current station, and the companion server's detached
// queue. Everything is looked up in the handle's managed state at each call, so
// a load built before start-up registered a service still finds it when it plays.
// A live::IngestTimings in the managed state (tests) replaces the ingest's pacing.
#include <memory>

#include "app/audio/sources/url_sources.hpp"

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::audio {

// Live stations play only while the managed state holds both the current-station
// slot and the ingest threads' owner; without them a station plays through the
// plain HTTP source.
std::shared_ptr<const UrlSources> app_url_sources(const framework::AppHandle& app);

}  // namespace larkspin::audio
