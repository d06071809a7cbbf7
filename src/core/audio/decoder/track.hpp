#pragma once
// One opened track as the decoder thread plays it: the stream and the facts of the
// load it came from (ids, duration, where the play came from, loudness values).
// Owned by the decoder thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/audio/engine/command.hpp"
#include "core/audio/playback_state.hpp"
#include "core/playback/stream/stream.hpp"

namespace larkspin::decoder {

struct TrackInfo {
    std::int64_t track_id = 0;
    std::uint64_t duration_ms = 0;  // 0 = unknown (a live stream)
    std::string source_type;
    std::optional<std::int64_t> source_id;
    audio::TrackGain gain;
    std::string path;  // the load's label
    // The facts and opener of the load it came from: what the engine's load
    // record sends again once the track took over from another. The facts are
    // kept only for a track prepared as the next one.
    audio::LoadInfo load;
    std::shared_ptr<const audio::SourceOpener> opener;
};

struct OpenTrack {
    playback::PlaybackStream stream;
    TrackInfo info;
};

// The next track opened ahead of its transition: its stream carries the speed,
// pitch shift, keep-pitch flag and gain it was prepared with. None while no next
// track is armed.
using PendingNext = std::optional<OpenTrack>;

// The load record that stands for `info` after a hand-over; none without its opener.
std::optional<audio::DecoderLoad> load_record_for(const TrackInfo& info);

}  // namespace larkspin::decoder
