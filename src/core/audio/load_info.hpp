#pragma once
// The facts of one load that the decoder and the engine's load record read,
// whatever the source: ids, timing, where the play came from, loudness values
// and the display texts. Where the bytes come from is the opener's business
// (core/audio/source_opener.hpp); this record stays light so that the command
// header can carry it inline.
#include <cstdint>
#include <optional>
#include <string>

#include "core/audio/replay_gain/linear_gain.hpp"

namespace larkspin::audio {

struct LoadInfo {
    std::int64_t track_id = 0;
    std::uint64_t duration_ms = 0;  // 0: not known
    std::uint64_t start_ms = 0;
    // Where the play came from ("manual", "radio", "podcast", ...); it also picks
    // track or album gain.
    std::string source_type;
    std::optional<std::int64_t> source_id;
    replay_gain::ReplayGainValues gain;
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::optional<std::string> artwork_url;
    // How logs and the end-of-play report name the source: a path, or an address
    // without its query and ticket.
    std::string log_label;
    // A speed of the source's own (a podcast episode) in place of the player's
    // for as long as it plays.
    std::optional<float> own_speed;
};

}  // namespace larkspin::audio
