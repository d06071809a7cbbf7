#include "app/metadata/artist_clients.hpp"

#include "app/preferences/app_settings.hpp"
#include "app/preferences/offline.hpp"
#include "app/state/app_state.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::metadata {
namespace {

// Settings, so that tests can point the clients at a local server.
constexpr std::string_view kTheAudioDbApiBaseKey = "theaudiodb.api_base";
constexpr std::string_view kLastfmApiBaseKey = "lastfm.api_base";

void take_base_setting(const AppState& state, std::string_view key, std::string& base) {
    auto stored = preferences::read_app_setting(state.app_pool(), key);
    if (stored && *stored && !text::trim_white_space(**stored).empty()) base = **stored;
}

}  // namespace

TheAudioDbConfig theaudiodb_config_for(const AppState& state) {
    TheAudioDbConfig config;
    take_base_setting(state, kTheAudioDbApiBaseKey, config.base);
    config.is_offline = [] { return offline::is_offline(); };
    return config;
}

LastfmConfig lastfm_config_for(const AppState& state) {
    LastfmConfig config;
    take_base_setting(state, kLastfmApiBaseKey, config.base);
    config.is_offline = [] { return offline::is_offline(); };
    return config;
}

}  // namespace larkspin::metadata
