// The fetch_radio_artwork command.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/commands/radio/radio_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/metadata/album_artwork.hpp"
#include "app/metadata/artist_commands.hpp"
#include "app/metadata/artwork_artist.hpp"
#include "app/metadata/artwork_deezer_client.hpp"
#include "app/metadata/backdrop.hpp"
#include "app/metadata/cover_batch.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

using StatePtr = std::shared_ptr<AppState>;
using AppPtr = std::shared_ptr<framework::AppHandle>;

// The Deezer configuration is asked for on each call and not once at registration, so this wrapper
// holds none between calls. The temporary lives until the fetch has returned.
auto fetch_radio_artwork(StatePtr state, std::string artist, std::string title) {
    return metadata::fetch_radio_artwork(metadata::deezer_config_for(*state), artist, title);
}

}  // namespace

void register_radio_artwork_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    // Artist and title are both strings, so exchanging them here would still compile; the order
    // has to stay that of the function's parameters.
    table.add(async_blocking_command("fetch_radio_artwork", fetch_radio_artwork, state,
                                     arg<std::string>("artist"), arg<std::string>("title")));
}

}  // namespace larkspin::commands
