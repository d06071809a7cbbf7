#pragma once
// The track ids of audio that has no library row (files from outside the library,
// streams, companion-server files, podcast episodes): one counter for the whole
// process, so that no two such loads share an id. It starts at 0 and every load
// takes the next lower value (-1, -2, ...).
//
// One instance, owned by start-up and shared by reference count; any thread.
#include <atomic>
#include <cstdint>

namespace larkspin::external_playback {

class SyntheticTrackIds {
public:
    std::int64_t next_synthetic_track_id() noexcept { return counter_.fetch_sub(1) - 1; }

private:
    std::atomic<std::int64_t> counter_{0};
};

}  // namespace larkspin::external_playback
