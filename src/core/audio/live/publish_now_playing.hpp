#pragma once
// How a live stream's title changes reach the interface: as the current radio
// metadata, built from the announced title and the station's own details.
#include <optional>

#include "core/audio/engine/now_playing_records.hpp"
#include "core/audio/live/live_context.hpp"
#include "core/playback/live/now_playing.hpp"

namespace larkspin::live {

// The record for `value`: the title (empty when none was announced), the
// announced artist or else the station's, the station's artwork, and the
// station's address, name, artist and artwork. Pure.
audio::RadioMetadata now_playing_metadata(const LiveContext& context, const std::optional<NowPlaying>& value);

// Logs the change and hands the record to the context's publisher. Any thread,
// outside every lock.
void publish_now_playing(const LiveContext& context, const std::optional<NowPlaying>& value);

}  // namespace larkspin::live
