#include "app/radio/dispatch_url.hpp"

#include <utility>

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
    controls.send_metadata(request.title.value_or(std::string(kUntitledStation)), request.artist, std::nullopt,
                           std::nullopt, 0);
    controls.send_playback(kMediaControlsPlaying, 0);
}

}  // namespace

tl::expected<void, AppError> dispatch_url(const framework::AppHandle& app, audio::AudioEngine& engine,
                                          std::int64_t track_id, std::uint64_t intent, StreamRequest request) {
    if (app.state) {
        if (const auto queues = app.state->try_get<queue::DetachedQueues>()) queues->clear_all();
        if (const auto controls = app.state->try_get<media_controls::MediaControlsHandle>())
            show_station(*controls, request);
    }
    log::info(kLogTarget, "dispatching AudioCmd::LoadUrlAndPlay", {{"track_id", track_id}});
    audio::AudioCmd::LoadUrlAndPlay load;
    load.url = std::move(request.url);
    load.ext_hint = std::move(request.ext_hint);
    load.title = std::move(request.title);
    load.artist = std::move(request.artist);
    load.artwork_url = std::move(request.artwork_url);
    load.track_id = track_id;
    load.intent = intent;
    if (auto sent = engine.send(std::move(load)); !sent) return tl::unexpected(AppError(std::move(sent.error())));
    return {};
}

}  // namespace larkspin::radio
