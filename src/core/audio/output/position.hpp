#pragma once
// Where playback is, and where it goes, while the decoder has nothing open: after
// an output rebuild that ended paused (the parked load) and while the player is
// idle or has ended a track (the deferred seek). Also the re-issue of the
// decoder's recorded load after a rebuild, playing or parked.
//
// Everything recorded here belongs to one load through its intent: once a newer
// intent is announced (`newest_intent`) or a new load starts (`load_serial`), the
// record stops counting.
#include <cstdint>
#include <mutex>
#include <optional>

#include "core/audio/engine/channel.hpp"
#include "core/audio/engine/command.hpp"
#include "core/audio/playback_state.hpp"

namespace larkspin::output {

// A load that a rebuild left paused, with the position to start it from.
struct ParkedLoad {
    audio::DecoderLoad load;
    std::uint64_t position_ms = 0;
    bool seek_recorded = false;  // a seek moved the position after parking
};

// A seek target recorded while no track is open.
struct DeferredSeek {
    std::optional<std::uint64_t> load_intent;  // of the recorded load then; none without one
    std::uint64_t target_ms = 0;
    std::uint64_t newest_intent = 0;
    std::uint64_t load_serial = 0;
};

// What a player action captures before it raises `newest_intent`, to claim a
// deferred seek for the load it issues.
struct DeferredSeekKey {
    std::optional<std::uint64_t> load_intent;
    std::uint64_t newest_intent = 0;
    std::uint64_t load_serial = 0;

    friend bool operator==(const DeferredSeekKey&, const DeferredSeekKey&) = default;
};

// Where the listener was just before an output rebuild.
struct ResumeSnapshot {
    std::optional<std::uint64_t> load_intent;
    std::int64_t track_id = 0;  // the clock's track
    std::uint64_t position_ms = 0;
};

// The key when playback is at rest: not loading, playing or paused, the clock on
// no negative (synthetic) track, no intent newer than the recorded load's, and no
// load started while the values were read. None otherwise. Lock-free apart from
// the load-record read.
std::optional<DeferredSeekKey> rest_key(const audio::PlaybackState& state);

// Where a seek went.
enum class SeekRoute : std::uint8_t {
    Parked,    // moved the parked load's position
    Deferred,  // recorded for the next start of the same load
    Send,      // the caller sends AudioCmd::Seek to the decoder
};

// The engine's parked load and deferred seek, each under its own mutex. Owned by
// the engine; any thread may call. Neither lock is held while the other is taken;
// the load-record lock of the playback state nests inside the deferred-seek lock
// only in `seek`.
class ResumeRecords {
public:
    // The parked position while the parked load is current, else a deferred target
    // that still applies, else the output clock's position.
    std::uint64_t position_ms(const audio::PlaybackState& state) const;
    // Moves the parked position, defers the seek at rest (unless `may_defer` is
    // false), or routes it to the decoder.
    SeekRoute seek(const audio::PlaybackState& state, std::uint64_t target_ms, bool may_defer = true);

    // The deferred target when it still belongs to what is at rest now; left in place.
    std::optional<std::uint64_t> peek_deferred_seek(const audio::PlaybackState& state) const;
    // Takes the deferred seek out (always); its target only when it matches `key`
    // and the state still does.
    std::optional<std::uint64_t> take_deferred_seek(const audio::PlaybackState& state,
                                                    const std::optional<DeferredSeekKey>& key);
    void clear_deferred_seek();

    // A copy of the parked load while its intent is current; never clears it.
    std::optional<ParkedLoad> parked_load(const audio::PlaybackState& state) const;
    void clear_parked_load();
    // Replaces the parked load.
    void park(ParkedLoad parked);

private:
    mutable std::mutex parked_lock_;
    std::optional<ParkedLoad> parked_;
    mutable std::mutex deferred_lock_;
    std::optional<DeferredSeek> deferred_;
};

// The position a resumed load starts from: the snapshot's when it was taken of that
// same load (intent and track id), else the record's own start.
std::uint64_t resume_start_ms(const audio::DecoderLoad& record, const std::optional<ResumeSnapshot>& snapshot);

// The load command that plays the recorded load on after a rebuild, from the
// resume position; clears the parked load. None when nothing is recorded.
std::optional<audio::AudioCmd> resume_playing(const audio::PlaybackState& state, ResumeRecords& records,
                                              const std::optional<ResumeSnapshot>& snapshot);
// As above, and puts the command straight on the decoder's channel (not through
// the engine's send, so the user-paused flag stays as it is); a closed channel is
// ignored.
void resume_playing(const audio::PlaybackState& state, ResumeRecords& records,
                    const std::optional<ResumeSnapshot>& snapshot, const audio::CommandSender& decoder);

// The resume point a paused rebuild leaves to be saved for the active profile.
struct PausedResumePoint {
    std::int64_t track_id = 0;
    std::uint64_t position_ms = 0;
};

// Parks the recorded load at the resume position (nothing recorded: nothing
// parked). The caller then announces the player idle with the clock's track id and,
// when a profile is active and its lock is free, saves the returned point. A point
// is returned only for a library track (id 1 or more) with a snapshot to take the
// position from.
std::optional<PausedResumePoint> resume_paused(const audio::PlaybackState& state, ResumeRecords& records,
                                               const std::optional<ResumeSnapshot>& snapshot,
                                               std::int64_t track_id);

}  // namespace larkspin::output
