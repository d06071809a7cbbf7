#pragma once
// How the playback loops still obey the engine while a source plays: between two
// blocks, and whenever a wait for the ring wakes, they drain the command channel
// here. Settings, the next track and test-tone requests are applied on the spot;
// the answer code tells the loop when it must seek, stop, make way for a newer
// load or shut down. Pause blocks inside the poll until playback resumes or ends.
//
// Decoder thread only.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/audio/decoder/context.hpp"
#include "core/audio/decoder/outcome.hpp"
#include "core/audio/decoder/track.hpp"

namespace larkspin::decoder {

enum class ControlCode : std::uint8_t {
    None = 0,       // nothing that ends the step
    EndTrack = 1,   // Stop, Unload or a producer swap
    Shutdown = 2,   // Shutdown, or the channel closed
    Seek = 3,       // seek to `seek_ms`
    NewerLoad = 4,  // a newer load waits in the pending-command slot
};

struct ControlResult {
    ControlCode code = ControlCode::None;
    std::uint64_t seek_ms = 0;
    // From a write into the ring: the samples it took before the code came.
    std::size_t written = 0;
};

}  // namespace larkspin::decoder

namespace larkspin::control {

using decoder::ControlCode;
using decoder::ControlResult;
using decoder::DecoderContext;

// Never blocks unless the player is paused.
ControlResult poll_commands(DecoderContext& ctx, std::int64_t current_track_id,
                            decoder::PendingNext& pending_next);

// The intent gate: a load whose intent is below the newest one is refused (debug
// log); an admitted load becomes the newest and the engine's load record. Every
// other command is admitted.
bool admit_load(const audio::AudioCmd& cmd, audio::PlaybackState& shared);

// Waits (at most 500 ms) until what the ring holds is discarded or played, with
// the flushing flag raised meanwhile; the output rings when it has dropped the
// queue. Returns at once for an empty ring or a closed output.
void flush_ring(const audio::RingProducer& producer, audio::PlaybackState& shared);

// Installs a new producer; the old end is released (the ring goes with its consumer).
void swap_producer(audio::RingProducer& slot, audio::RingProducer fresh);

// After a seek: retune the stream for the current speed, else empty its resampler.
void rebuild_after_seek(playback::PlaybackStream& stream, audio::PlaybackState& shared, std::uint32_t rate,
                        std::uint16_t channels);

// Shutdown while `playing` plays: announces idle with its id, parks Shutdown in
// the pending-command slot (dropping what was there) so that the command loop
// ends once the playback loop has returned, and answers the Interrupted outcome
// with the time played.
decoder::TrackOutcome finish_on_shutdown(DecoderContext& ctx, const decoder::TrackInfo& playing);

// SetNextTrack and ClearNextTrack while a track plays.
void apply_next_track(const audio::AudioCmd& cmd, decoder::PendingNext& pending_next,
                      audio::PlaybackState& shared, std::int64_t current_track_id);

// Deletes a cached stream file found `unplayable` (nothing otherwise), so that the
// next play of its track fetches the stream again; a failure is only logged.
void drop_cached_stream(const std::filesystem::path& path, bool unplayable);

// Records the current speed, pitch and keep-pitch in a stream's settings fields.
void prepare_tempo(playback::PlaybackStream& stream, const audio::PlaybackState& shared);

}  // namespace larkspin::control
