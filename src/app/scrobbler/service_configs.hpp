#pragma once
// The settings of the Last.fm and ListenBrainz clients: their base addresses from
// application settings (the public services when unset or blank, so that tests
// point them at a local server) and the process-wide offline switch.
#include <string>
#include <string_view>

#include "core/metadata/lastfm_client.hpp"
#include "core/metadata/listenbrainz_client.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::integration {

// Replaces `base` by the setting `key` when it holds a non-blank text; a failed
// read counts as unset. Blocking.
void take_base_setting(const AppState& state, std::string_view key, std::string& base);

// Fresh settings for one call or one batch. Blocking (one setting read each).
metadata::LastfmConfig lastfm_config_for(const AppState& state);
metadata::ListenbrainzConfig listenbrainz_config_for(const AppState& state);

}  // namespace larkspin::integration
