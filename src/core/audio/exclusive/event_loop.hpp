#pragma once
// The exclusive render loop: each device period it waits for the device, fills
// one period from the ring (PCM in the session's format, or DoP words) and writes
// it in one step, until a stop message or the first failure.
#include <optional>
#include <string>

#include "core/audio/exclusive/render_feed.hpp"
#include "core/audio/exclusive/session.hpp"
#include "core/audio/exclusive/stop_channel.hpp"

namespace larkspin::exclusive::event_loop {

inline constexpr const char* kLogTarget = "larkspin_lib::audio::wasapi_exclusive::event_loop";

// Runs on the exclusive output thread after the stream started; takes the
// session and stops and releases it before returning. Nothing when stopped, or
// the failure text. Buffers are allocated before the first period only.
std::optional<std::string> run(ExclusiveSession session, RenderFeed& feed, StopReceiver& stop);

}  // namespace larkspin::exclusive::event_loop
