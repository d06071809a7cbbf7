#include "app/metadata/artist_clients.hpp"

#include "app/preferences/offline.hpp"
#include "app/preferences/setting_table.hpp"

namespace larkspin::metadata {
namespace {

// Settings, so that tests can point the clients at a local server.
constexpr std::string_view kTheAudioDbApiBaseKey = preferences::setting::theaudiodb_api_base.key;

}  // namespace

TheAudioDbConfig theaudiodb_config_for(const AppState& state) {
    TheAudioDbConfig config;
    integration::take_base_setting(state, kTheAudioDbApiBaseKey, config.base);
    config.is_offline = [] { return offline::is_offline(); };
    return config;
}

}  // namespace larkspin::metadata
