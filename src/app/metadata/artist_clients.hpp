#pragma once
// The TheAudioDB and Last.fm clients of artist enrichment: their base addresses
// from application settings (the public services when unset or blank) and the
// process-wide offline switch as their offline predicate.
#include "core/metadata/lastfm_client.hpp"
#include "core/metadata/theaudiodb_client.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::metadata {

// Fresh settings for one call. Each reads one application setting (blocking); a
// failed read counts as unset.
TheAudioDbConfig theaudiodb_config_for(const AppState& state);
LastfmConfig lastfm_config_for(const AppState& state);

}  // namespace larkspin::metadata
