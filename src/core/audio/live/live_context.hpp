#pragma once
// What a URL load hands to the live-stream code: the station's display data, the
// services it reports through, and the network side. Copied freely, one copy per
// thread; every callback may be called from the decoder or the ingest thread.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/audio/engine/now_playing_records.hpp"
#include "core/audio/live/station_source.hpp"
#include "core/base/thread_group.hpp"
#include "core/playback/live/current_timeshift.hpp"

namespace larkspin::live {

// The pacing of the ingest: the waits before reconnect attempts 1 to 5, how often
// a wait looks at the offline switch (which has no event; a stop wakes it at
// once), and when the byte rate of a station that did not announce one is
// measured. Tests shorten them.
struct IngestTimings {
    std::array<std::chrono::milliseconds, 5> reconnect_waits{std::chrono::seconds(1), std::chrono::seconds(2),
                                                             std::chrono::seconds(4), std::chrono::seconds(8),
                                                             std::chrono::seconds(15)};
    std::chrono::milliseconds wait_slice{100};
    std::chrono::milliseconds rate_measure_after{std::chrono::seconds(10)};
    std::chrono::milliseconds rate_window{std::chrono::seconds(20)};
};

// The owner of every station's ingest thread for the run: kept by the program
// and stopped, after the decoder, at exit. Stopping an ingest records its stream
// as closed and cuts its network waits short.
struct IngestThreads : base::ThreadGroup {};

struct LiveContext {
    // Emits one interface event; failures are the callee's to drop.
    std::function<void(std::string_view name, std::string payload_json)> emit;
    std::int64_t track_id = 0;
    std::string url;
    std::optional<std::string> station_name;
    std::optional<std::string> station_artist;
    std::optional<std::string> station_artwork;
    // The process-wide offline switch; empty means never offline.
    std::function<bool()> offline;
    // Stores the record as the current radio metadata and emits it.
    std::function<void(const audio::RadioMetadata&)> publish_radio;
    // The slot through which the player's commands reach the stream's buffer.
    std::shared_ptr<CurrentTimeshift> current;
    // The player's paused flag at the moment the stream registers.
    std::function<bool()> player_paused;
    StationOpener open_station;
    IngestTimings timings;
    // Where the stream's ingest thread runs; a stream cannot open without it.
    std::shared_ptr<IngestThreads> ingest_threads;

    bool is_offline() const { return offline && offline(); }
};

inline constexpr std::string_view kOfflineText = "offline mode is enabled";
inline constexpr std::string_view kRadioTimeshiftEvent = "player:radio-timeshift";
inline constexpr std::string_view kLiveLogTarget = "larkspin::audio::live";
inline constexpr std::string_view kIngestThreadName = "radio-ingest";

}  // namespace larkspin::live
