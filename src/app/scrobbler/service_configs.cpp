/*
 * Builds the client configs for Last.fm and ListenBrainz from their default-constructed form,
 * whose base address stays unless a stored setting replaces it. The base is fixed when the config
 * is made, but the offline switch is not: is_offline is a callback that asks for the current state
 * at each call.
 */
#include "app/scrobbler/service_configs.hpp"

#include "app/preferences/app_settings.hpp"
#include "app/preferences/offline.hpp"
#include "app/preferences/setting_table.hpp"
#include "app/state/app_state.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::integration {
namespace {

constexpr std::string_view kLastfmApiBaseKey = preferences::setting::lastfm_api_base.key;
constexpr std::string_view kListenbrainzApiBaseKey = preferences::setting::listenbrainz_api_base.key;

}  // namespace

void take_base_setting(const AppState& state, std::string_view key, std::string& base) {
    auto stored = preferences::read_app_setting(state.app_pool(), key);
    // The tests run from left to right: the read succeeded, the setting is set, the text is not
    // blank. Otherwise `base` keeps what the caller put in. The stored text is taken over
    // untrimmed.
    if (stored && *stored && !text::trim_white_space(**stored).empty()) base = **stored;
}

metadata::LastfmConfig lastfm_config_for(const AppState& state) {
    metadata::LastfmConfig config;
    take_base_setting(state, kLastfmApiBaseKey, config.base);
    config.is_offline = [] { return offline::is_offline(); };
    return config;
}

metadata::ListenbrainzConfig listenbrainz_config_for(const AppState& state) {
    metadata::ListenbrainzConfig config;
    take_base_setting(state, kListenbrainzApiBaseKey, config.base);
    config.is_offline = [] { return offline::is_offline(); };
    return config;
}

}  // namespace larkspin::integration
