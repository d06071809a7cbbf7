#pragma once
// Whether any network-library source is registered for the active profile: only
// then can a network location in the queue be pre-read into the cache.
namespace larkspin::next_track {

bool network_sources_configured();

}  // namespace larkspin::next_track
