/*
 * Drains the shared event counters into a plain summary: each value is swapped for zero in one
 * atomic step, logged when it was set, and handed back to the caller.
 */
#include "core/audio/output/stream_events.hpp"

#include "core/logging/log.hpp"

namespace larkspin::output {
namespace {
constexpr std::string_view kStreamEventsLogTarget = "larkspin_lib::audio::output";
}

StreamEventSummary report_stream_events(StreamEventCounters& counters)
{
    StreamEventSummary s;
    // An exchange rather than a load and a later store: an event arriving between those two would
    // be wiped out, while here it stays for the next summary.
    s.underruns = counters.underruns.exchange(0);
    if (s.underruns > 0)
        log::info(kStreamEventsLogTarget, "audio output underran; the stream recovered", {{"count", s.underruns}});
    s.device_changes = counters.device_changes.exchange(0);
    if (s.device_changes > 0)
        log::info(kStreamEventsLogTarget, "audio device changed; the stream plays on", {{"count", s.device_changes}});
    s.realtime_denials = counters.realtime_denials.exchange(0);
    if (s.realtime_denials > 0)
        log::info(kStreamEventsLogTarget, "audio callback denied a real-time priority; the stream plays on",
                  {{"count", s.realtime_denials}});
    s.invalidated = counters.invalidated.exchange(false);
    if (s.invalidated)
        log::warn(kStreamEventsLogTarget, "audio stream was invalidated; dropping it and rebuilding the output");
    return s;
}

}  // namespace larkspin::output
