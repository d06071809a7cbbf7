/*
 * Builds the configuration a Deezer client starts from, with a usable stored address replacing the
 * default base.
 */
#include "app/metadata/artwork_deezer_client.hpp"

#include "app/preferences/app_settings.hpp"
#include "app/preferences/offline.hpp"
#include "app/preferences/setting_table.hpp"
#include "app/state/app_state.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::metadata {

DeezerConfig deezer_config_for(const AppState& state) {
    DeezerConfig config;
    auto stored = preferences::read_app_setting(state.app_pool(), preferences::setting::deezer_api_base.key);
    // The order matters: the read succeeded, then a value is set, and only then may **stored be
    // looked at.
    if (stored && *stored && !text::trim_white_space(**stored).empty()) config.base = **stored;
    // Asks the switch on each call rather than copying its present state, so a later change is
    // seen.
    config.is_offline = [] { return offline::is_offline(); };
    return config;
}

}  // namespace larkspin::metadata
