#pragma once
// How one play ended, as the playback loops hand it to the end-of-play report.
#include <cstdint>
#include <optional>
#include <string>

#include "core/playback/stream/stream_error.hpp"

namespace larkspin::decoder {

struct TrackOutcome {
    enum class Kind : std::uint8_t { Ended, Interrupted, Failed };

    Kind kind = Kind::Interrupted;
    // Ended and Interrupted: the track playing at the end (after hand-overs, the last one).
    std::uint64_t listened_ms = 0;
    std::string source_type;
    std::optional<std::int64_t> source_id;
    std::int64_t track_id = 0;
    std::uint64_t duration_ms = 0;
    // Failed: what went wrong, with the text users see.
    playback::StreamError error;

    static TrackOutcome failed(playback::StreamError error) {
        TrackOutcome o;
        o.kind = Kind::Failed;
        o.error = std::move(error);
        return o;
    }
};

}  // namespace larkspin::decoder
