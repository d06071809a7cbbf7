/*
 * Passes a track start or a seek on to the parts of the program that display or report it.
 * announce_track_change first ends the detached queues, then builds one now-playing record and
 * feeds it to the interface event, tray, media controls, notification and Discord presence, while
 * the listening services' task gets its values from the queue's track. Services are looked up in
 * the application state at each call, so one that is absent is passed over.
 */
#include "app/player/announce.hpp"

#include <algorithm>
#include <filesystem>

#include "app/discord_presence/presence.hpp"
#include "app/discord_presence/publish.hpp"
#include "app/notifications/track_change.hpp"
#include "app/player/now_playing_paths.hpp"
#include "app/player/now_playing_task.hpp"
#include "app/queue/detached_queues.hpp"
#include "app/queue/queue_track.hpp"
#include "app/state/app_state.hpp"
#include "core/wire/codec.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/media_controls/handle.hpp"
#include "platform/tray/tray_menu.hpp"

namespace larkspin::announce {
namespace {

constexpr std::uint8_t kPlayingCode = 2;
// Highest state code that announce_seek passes on unchanged.
constexpr std::uint8_t kLastStateCode = 4;

void show_in_tray(const framework::AppHandle& app, std::string tooltip) {
    if (auto tray = app.state ? app.state->try_get<tray::TrayMenuItems>() : nullptr) tray->set_tooltip(std::move(tooltip));
}

void show_in_media_controls(const framework::AppHandle& app, const now_playing::QueueTrackView& now,
                            std::uint64_t start_ms) {
    const auto controls = app.state ? app.state->try_get<media_controls::MediaControlsHandle>() : nullptr;
    if (!controls) return;
    std::optional<std::filesystem::path> artwork;
    if (now.artwork_path) artwork = std::filesystem::path(*now.artwork_path);
    // A negative duration is sent as 0; cast directly, -1 would become the largest 64-bit number.
    // Missing artwork is sent as an empty optional.
    controls->send_metadata(now.title, now.artist_name, now.album_title, artwork,
                            static_cast<std::uint64_t>(std::max<std::int64_t>(now.duration_ms, 0)));
    // Where the track really starts, not 0: the desktop shows the position it is
    // told, so a resume past the start would read as 0 until the next seek.
    controls->send_playback(kPlayingCode, start_ms);
}

}  // namespace

// An empty artist name counts as none, so the title never ends in a dangling dash.
std::string tray_tooltip_text(const std::string& title, const std::optional<std::string>& artist) {
    if (!artist || artist->empty()) return title;
    return title + " \u2014 " + *artist;
}

void announce_track_change(const framework::AppHandle& app, const AppState& state, const queue::QueueTrack& track,
                           bool /*user_visible*/, std::int64_t profile_id, std::uint64_t start_ms) {
    // Whatever ran beside the library queue (the companion server's queue, files
    // opened from outside the library, podcast episodes) ends here, in that order.
    if (const auto queues = app.state ? app.state->try_get<queue::DetachedQueues>() : nullptr) queues->clear_all();
    // The last argument is false for a profile id of 0 or below, which leaves the artwork paths
    // out of the record.
    const auto now = now_playing::artwork_paths(state.paths(), profile_id, track, profile_id > 0);
    std::string tooltip = tray_tooltip_text(now.title, now.artist_name);
    app.emit(kTrackChangedEvent, wire::to_json(now));
    show_in_tray(app, std::move(tooltip));
    show_in_media_controls(app, now, start_ms);
    notifications::show_track_change(app, now.title, now.artist_name);
    discord_presence::publish_track(app, now.title, now.artist_name, now.album_title, now.id, now.duration_ms);
    now_playing_task(app, NowPlayingNotice{track.id, track.title, track.album_title, track.duration_ms});
}

void announce_seek(const framework::AppHandle& app, std::uint8_t state_code, std::uint64_t position_ms) {
    if (!app.state) return;
    // Codes 0 to 4 pass as they are; 5 or more becomes 0, so both receivers get the same known
    // code.
    const std::uint8_t code = state_code > kLastStateCode ? 0 : state_code;
    // Only state and position go out here: the track has not changed, so its metadata is not sent
    // again.
    if (const auto controls = app.state->try_get<media_controls::MediaControlsHandle>())
        controls->send_seeked(code, position_ms);
    if (const auto presence = app.state->try_get<discord_presence::DiscordPresence>())
        presence->set_state(code, position_ms);
}

}  // namespace larkspin::announce

namespace larkspin::player {

// The payload is JSON text, so "null" is a valid value that carries nothing.
void emit_queue_changed(const framework::AppHandle& app) { app.emit(kQueueChangedEvent, "null"); }

}  // namespace larkspin::player
