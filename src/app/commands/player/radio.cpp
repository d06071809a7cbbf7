// Playing a stream address outside the library. The play waits for the engine's
// action lock, so it runs on the blocking pool.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/audio/radio_metadata.hpp"
#include "app/commands/player/player_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/external_playback/synthetic_ids.hpp"
#include "app/radio/play_url.hpp"
#include "core/audio/engine/engine.hpp"

namespace larkspin::commands {
namespace {

// Starts a stream from an address and whatever the caller knows about it. The separate arguments
// are gathered into one request, which goes to radio::play_url together with the engine and the
// shared source of synthetic track ids, and the outcome comes back unchanged: an error, an id, or
// no id at all.
tl::expected<std::optional<std::int64_t>, AppError> player_play_url(
    std::shared_ptr<framework::AppHandle> app, std::shared_ptr<audio::AudioEngine> engine,
    std::shared_ptr<external_playback::SyntheticTrackIds> track_ids, std::string url,
    std::optional<std::string> title, std::optional<std::string> artist, std::optional<std::string> artwork_url,
    std::optional<std::string> ext_hint) {
    // Filled by position, and the last four values are all optional texts, so a changed order of
    // fields would compile and mix up, say, title and artist.
    radio::StreamRequest request{std::move(url), std::move(title), std::move(artist), std::move(artwork_url),
                                 std::move(ext_hint)};
    return radio::play_url(*app, *engine, *track_ids, std::move(request));
}


}  // namespace

void register_player_radio_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Only the address is required; the other four texts may be absent. The id source is injected,
    // so the caller does not supply it.
    table.add(async_blocking_command("player_play_url", player_play_url, app_param,
                                     inject<audio::AudioEngine>("engine"),
                                     inject<external_playback::SyntheticTrackIds>("trackIds"),
                                     arg<std::string>("url"), arg<std::optional<std::string>>("title"),
                                     arg<std::optional<std::string>>("artist"),
                                     arg<std::optional<std::string>>("artworkUrl"),
                                     arg<std::optional<std::string>>("extHint")));
}

}  // namespace larkspin::commands
