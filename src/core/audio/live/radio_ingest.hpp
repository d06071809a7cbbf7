#pragma once
// The body of a plain station's "radio-ingest" thread: it reads the station
// into the time-shift buffer at the network's pace, measures the byte rate when
// the station did not announce one, reconnects after a drop, and records the end
// when the station is lost or offline mode comes on.
#include <chrono>
#include <memory>
#include <string>

#include "core/audio/live/live_context.hpp"
#include "core/audio/live/station_source.hpp"
#include "core/playback/live/timeshift.hpp"

namespace larkspin::live {

inline constexpr std::string_view kStationClosed = "the station closed the stream";

// Waits `duration` in slices of `context.timings.wait_slice`. False as soon as the
// buffer has an end recorded, or when offline mode comes on (which records the
// end as failed with "offline mode is enabled"); true at the deadline while the
// buffer is still open.
bool wait_or_stop(const LiveContext& context, Timeshift& buffer, std::chrono::milliseconds duration);

// Runs until the buffer has an end recorded: by the reader or the player, or by
// this loop after the fifth reconnect attempt failed (failed, with the text of
// the drop that started the attempts). `rate_known` says whether the station
// announced its bit rate. Blocks the calling thread.
void run_radio_ingest(std::unique_ptr<StationSource> source, const std::string& url, std::shared_ptr<Timeshift> buffer,
                      const LiveContext& context, bool rate_known);

}  // namespace larkspin::live
