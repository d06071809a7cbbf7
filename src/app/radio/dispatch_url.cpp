/*
 * Carries out the switch to a stream once the caller has settled that it may play. It clears the
 * detached queues, announces the station to the media controls and then sends the engine a load
 * that carries the track id and the intent. The request is owned here and is emptied piece by
 * piece into that load.
 */
#include "app/radio/dispatch_url.hpp"

#include <utility>

#include "app/audio/sources/app_url_sources.hpp"
#include "app/audio/sources/url_stream.hpp"
#include "app/queue/detached_queues.hpp"
#include "core/audio/engine/engine.hpp"
#include "app/radio/log_target.hpp"
#include "core/logging/log.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/media_controls/handle.hpp"

namespace larkspin::radio {
namespace {

constexpr std::string_view kUntitledStation = "Live Radio";
constexpr std::uint8_t kMediaControlsPlaying = 2;

// A stream replaces every detached queue; the library queue keeps its place.
void show_station(const media_controls::MediaControlsHandle& controls, const StreamRequest& request) {
    // Copies out of the request, which still has to supply the load afterwards. Only the title has
    // a fallback; a missing artist is passed on as missing.
    controls.send_metadata(request.title.value_or(std::string(kUntitledStation)), request.artist, std::nullopt,
                           std::nullopt, 0);
    controls.send_playback(kMediaControlsPlaying, 0);
}

}  // namespace

tl::expected<void, AppError> dispatch_url(const framework::AppHandle& app, audio::AudioEngine& engine,
                                          std::int64_t track_id, std::uint64_t intent, StreamRequest request) {
    if (app.state) {
        // Each service is looked up on its own, so a missing one does not keep the other from
        // being used.
        if (const auto queues = app.state->try_get<queue::DetachedQueues>()) queues->clear_all();
        if (const auto controls = app.state->try_get<media_controls::MediaControlsHandle>())
            show_station(*controls, request);
    }
    log::info(kPlayUrlLogTarget, "dispatching AudioCmd::LoadUrlAndPlay", {{"track_id", track_id}});
    audio::LoadInfo info;
    // The moves must come after show_station, which reads title and artist from the same request.
    info.title = std::move(request.title);
    info.artist = std::move(request.artist);
    info.artwork_url = std::move(request.artwork_url);
    info.track_id = track_id;
    audio::UrlStream stream{std::move(request.url), std::move(request.ext_hint), false, std::nullopt};
    auto load = audio::url_load(std::move(stream), std::move(info), audio::app_url_sources(app), intent);
    if (auto sent = engine.send(std::move(load)); !sent) return tl::unexpected(AppError(std::move(sent.error())));
    return {};
}

}  // namespace larkspin::radio
