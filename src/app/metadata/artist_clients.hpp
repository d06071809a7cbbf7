#pragma once
// The TheAudioDB client of artist enrichment: its base address from an
// application setting (the public service when unset or blank) and the
// process-wide offline switch as its offline predicate. The Last.fm client's
// settings are the scrobbler's (app/scrobbler/service_configs.hpp).
#include "app/scrobbler/service_configs.hpp"
#include "core/metadata/theaudiodb_client.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::metadata {

// Fresh settings for one call. Reads one application setting (blocking); a
// failed read counts as unset.
TheAudioDbConfig theaudiodb_config_for(const AppState& state);
using integration::lastfm_config_for;

}  // namespace larkspin::metadata
