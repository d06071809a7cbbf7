#pragma once
// Whether any network-library source is configured. This program has no network
// library yet, so there is none: network locations in the queue are never cached,
// never pre-read, and changes of sources never happen.
namespace larkspin::next_track {

constexpr bool network_sources_configured() { return false; }

}  // namespace larkspin::next_track
