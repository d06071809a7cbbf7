#pragma once
// The analytics fixture's real profile and engine (whose decoder end the test
// reads), with the planner's inputs: the loaded track, the prefetch flag, tempo
// and beat rows, and network locations in the queue.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../analytics/profile_fixture.hpp"
#include "app/audio/next_track/prepare.hpp"
#include "app/queue/store.hpp"

namespace larkspin::test {

class Planner : public AnalyticsProfile {
protected:
    // The engine plays `track` and the decoder has asked for its next track.
    void playing(std::int64_t track, bool prefetch_sent = true) {
        engine->state().clock_track_id.store(track);
        engine->state().next_requested.store(prefetch_sent);
    }

    tl::expected<void, AppError> prepare() {
        return next_track::prepare_next(*pool, engine->state(), queue::load_repeat_mode(*pool), *engine);
    }

    void tempo(std::int64_t track, double bpm, double confidence) {
        sql("INSERT INTO track_analysis (track_id, analyzed_at, bpm, bpm_confidence) VALUES (" + std::to_string(track) +
            ", 0, " + std::to_string(bpm) + ", " + std::to_string(confidence) +
            ") ON CONFLICT (track_id) DO UPDATE SET bpm = excluded.bpm, bpm_confidence = excluded.bpm_confidence");
    }

    // Stores `seconds` as the analyser does: format byte 1, the first beat in ms
    // (4 bytes), then each distance in ms (2 bytes), little-endian.
    void beats(std::int64_t track, const std::vector<double>& seconds) {
        std::vector<std::uint8_t> blob{1};
        std::uint64_t previous = 0;
        for (std::size_t i = 0; i < seconds.size(); ++i) {
            const auto ms = static_cast<std::uint64_t>(std::llround(seconds[i] * 1000));
            const std::uint64_t v = i == 0 ? ms : ms - previous;
            const int bytes = i == 0 ? 4 : 2;
            for (int b = 0; b < bytes; ++b) blob.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
            previous = ms;
        }
        std::string hex;
        for (const auto byte : blob) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", byte);
            hex += two;
        }
        sql("INSERT INTO track_analysis (track_id, analyzed_at, beats) VALUES (" + std::to_string(track) + ", 0, x'" +
            hex + "') ON CONFLICT (track_id) DO UPDATE SET beats = excluded.beats");
    }

    static std::vector<double> steady_beats(double first, double period, double until) {
        std::vector<double> out;
        for (double t = first; t < until; t += period) out.push_back(t);
        return out;
    }

    void network_location(std::int64_t track) {
        sql("UPDATE track SET file_path = 'lsnet://source1/music/" + std::to_string(track) +
            ".flac' WHERE id = " + std::to_string(track));
    }
};

}  // namespace larkspin::test
