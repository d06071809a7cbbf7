#pragma once
// The body of a plain station's "radio-ingest" thread: it reads the station
// into the time-shift buffer at the network's pace, measures the byte rate when
// the station did not announce one, reconnects after a drop, and records the end
// when the station is lost, offline mode comes on or a file of known length has
// come whole.
#include <chrono>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/audio/live/live_context.hpp"
#include "core/audio/live/station_source.hpp"
#include "core/playback/live/timeshift.hpp"

namespace larkspin::live {

inline constexpr std::string_view kStationClosed = "the station closed the stream";

// A back-off of `duration` before a reconnect or the next poll. False as soon as
// the buffer has an end recorded (the wait wakes on it), or when offline mode
// comes on (looked at every `context.timings.wait_slice`; it records the end as
// failed with "offline mode is enabled"); true at the deadline while the buffer
// is still open.
bool wait_or_stop(const LiveContext& context, Timeshift& buffer, std::chrono::milliseconds duration);

// Runs until the buffer has an end recorded: by the reader or the player, or by
// this loop after the fifth reconnect attempt failed (failed, with the text of
// the drop that started the attempts), or once a body of announced length has
// come whole (finished: a file over HTTP ends as a track does, where a live
// station's end is a drop). A recording cut short is a drop too, taken up from
// its first missing byte when its server serves ranges. `rate_known` says
// whether the station announced its bit rate; `stop` is handed to every
// reconnect. Blocks the calling thread.
void run_radio_ingest(std::unique_ptr<StationSource> source, const std::string& url, std::shared_ptr<Timeshift> buffer,
                      const LiveContext& context, bool rate_known, const std::stop_token& stop);

inline constexpr std::string_view kNoIngestOwner = "radio ingest thread: no owner for it";

// Starts `run` on a "radio-ingest" thread of the context's ingest group, with a
// context copy that does not hold the group. When the group stops (the exit),
// `buffer` is recorded as closed and `cancel` is requested, which ends the
// connection's waits; the stream's own end lets `run` return by itself.
template <class Run>
tl::expected<void, std::string> start_ingest(const LiveContext& context, std::shared_ptr<Timeshift> buffer,
                                             std::stop_source cancel, Run run) {
    if (!context.ingest_threads) return tl::unexpected(std::string(kNoIngestOwner));
    auto started = context.ingest_threads->start(
        std::string(kIngestThreadName),
        [buffer = std::move(buffer), cancel = std::move(cancel), run = std::move(run)](std::stop_token stop) mutable {
            const std::stop_callback on_stop(stop, [&] {
                cancel.request_stop();
                buffer->finish(TimeshiftEnd::closed());
            });
            run();
        });
    if (!started) return tl::unexpected("radio ingest thread: " + started.error());
    return {};
}

}  // namespace larkspin::live
