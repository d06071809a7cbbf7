/*
 * Hands a starting episode's details to whichever of the media controls and the tray the app state
 * holds, and clears the Discord presence if there is one. The services are looked up separately,
 * so a missing one does not hold back the others.
 */
#include "app/podcast/announce_episode.hpp"

#include <filesystem>

#include "app/discord_presence/presence.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/media_controls/handle.hpp"
#include "platform/tray/tray_menu.hpp"

namespace larkspin::podcast {

namespace {

constexpr std::uint8_t kMediaControlsPlaying = 2;

}  // namespace

void announce_episode(const framework::AppHandle& app, const audio::EpisodeLoad& load) {
    if (!app.state) return;
    if (const auto controls = app.state->try_get<media_controls::MediaControlsHandle>()) {
        std::optional<std::filesystem::path> artwork;
        if (load.artwork_path) artwork = std::filesystem::path(*load.artwork_path);
        controls->send_metadata(load.title, load.channel_title, std::nullopt, artwork, load.duration_ms);
        controls->send_playback(kMediaControlsPlaying, load.start_ms);
    }
    if (const auto presence = app.state->try_get<discord_presence::DiscordPresence>()) presence->clear();
    // Title "Pilot" in channel "Night Talk" gives the tooltip "Pilot — Night Talk".
    if (const auto tray = app.state->try_get<tray::TrayMenuItems>())
        tray->set_tooltip(load.title + " \u2014 " + load.channel_title);
}

}  // namespace larkspin::podcast
