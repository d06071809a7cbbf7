#pragma once
// Handling of one analytics event: recording plays, advancing the local queue or
// the active detached queue at a natural track end, following a crossfade,
// computing the automix cue, arming the next track and acknowledging a flush.
// Blocking (database work, the engine's action lock); runs on the analytics task,
// one event at a time.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <tl/expected.hpp>

#include "app/audio/analytics/services.hpp"
#include "app/queue/autoplay.hpp"
#include "core/audio/analytics_event.hpp"
#include "core/audio/engine/channel.hpp"
#include "core/db/pool.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::analytics {

inline constexpr std::string_view kLogTarget = "larkspin::audio::analytics";

// What the task holds for its whole life; the application only weakly, filled
// in here while it handles events.
struct TaskContext {
    framework::AppHandle app;
    // Its own sending end of the decoder's command channel: loads sent here bypass
    // the engine's send (no paused-flag or stop effects).
    audio::CommandSender decoder;
    Services services;
};

// Where a play came from: a queue source kind and its id.
using PlaySource = std::pair<std::string, std::optional<std::int64_t>>;

// Sends one command to the decoder; a closed channel drops it silently.
void send_to_decoder(const audio::CommandSender& decoder, audio::AudioCmd cmd);

// The source of an automatic advance into queue position `index`, given the
// source of the track that ended and the auto-play batch appended for the step.
PlaySource advance_source(db::Pool& pool, std::int64_t index, const std::optional<autoplay::Batch>& batch,
                          PlaySource ended);

// Ok, or the error text the task logs with the event.
tl::expected<void, std::string> handle_event(const audio::AnalyticsEvent& event, const TaskContext& ctx);

}  // namespace larkspin::analytics
