/*
 * Answers from the registry's current list of sources; nothing is remembered here.
 */
#include "app/audio/next_track/network_sources.hpp"

#include "app/netlib/registry.hpp"

namespace larkspin::next_track {

bool network_sources_configured() { return !netlib::sources::all().empty(); }

}  // namespace larkspin::next_track
