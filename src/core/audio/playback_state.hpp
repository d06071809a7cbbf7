#pragma once
// The block of playback facts that the engine shares, by reference count, with the
// decoder thread, the output callbacks and the player commands: the output clock
// from which every position is derived, the speeds, the player state byte, the
// sound settings read on every block and the output's own facts.
//
// Any thread may read any field. The output callback only adds to `output_samples`
// and reads the sound fields, all without a lock.
//
// The clock group (the clock fields, the speed, the output format, the player
// state and the load serial) changes only through the update methods below: each
// takes `clock_lock` and publishes its stores under one sequence lock, so a
// reader of snapshot() gets position, clock, track and state from the same moment.
// Single-field loads stay valid for code that needs one value alone.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/dsp/eq_block.hpp"
#include "core/audio/engine/command.hpp"
#include "core/audio/file_release.hpp"
#include "core/audio/replay_gain/linear_gain.hpp"
#include "core/audio/sequence_lock.hpp"

namespace larkspin::audio {

enum class PlayerState : std::uint8_t { Idle = 0, Loading = 1, Playing = 2, Paused = 3, Ended = 4 };

// The load the decoder is playing, kept so that an output rebuild can send it again.
struct DecoderLoad {
    std::uint64_t duration_ms = 0;
    std::string source_type;                // where the play came from
    std::optional<std::int64_t> source_id;
    TrackGain gain;
    LoadInfo info;                          // the load's facts as sent
    std::shared_ptr<const SourceOpener> opener;
    std::uint64_t intent = 0;
    std::int64_t track_id = 0;
    std::uint64_t start_ms = 0;

    // The text that selects track or album gain for this load.
    std::string gain_source() const;
    // The matching load command: `start_ms` replaces the recorded start (unless
    // the source cannot resume at a position), `intent` the recorded intent.
    AudioCmd into_command(std::uint64_t intent, std::uint64_t start_ms) const;
};

// The load record of a load command; none for every other command.
std::optional<DecoderLoad> load_record_of(const AudioCmd& cmd);

// Where a restarted clock starts: the one description of every clock restart
// (a load, a seek, a speed change, a hand-over to the next track).
struct ClockStart {
    std::int64_t position_ms = 0;  // the position of the first sample delivered after the queued ones
    // Samples still queued ahead of that sample (the mix still to play at a
    // crossfade's hand-over): the position reaches `position_ms` as they play,
    // and they count as the new track's played time.
    std::uint64_t queued_samples = 0;
    // Carries the played time across (a speed change); else it restarts at 0.
    bool keep_played = false;
    std::optional<std::int64_t> track_id;  // the clock's new track; none keeps it
    std::optional<float> speed;            // the new effective speed; none keeps it
    bool new_epoch = true;                 // counts as a restart in `clock_epoch`

    // A start at `position_ms`, kept within the signed range.
    static ClockStart at(std::uint64_t position_ms) noexcept {
        return ClockStart{.position_ms = static_cast<std::int64_t>(std::min<std::uint64_t>(position_ms, INT64_MAX))};
    }
};

// One consistent reading of the clock group.
struct PlaybackSnapshot {
    PlayerState state = PlayerState::Idle;
    bool ended = false;
    std::int64_t track_id = 0;  // the clock's track
    std::uint64_t position_ms = 0;
    std::uint64_t played_ms = 0;
    std::uint64_t samples_past_base = 0;  // delivered since the clock's base
    float speed = 1.0F;
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    std::uint64_t clock_epoch = 0;
    std::uint64_t load_serial = 0;
};

// One per engine; shared as std::shared_ptr<PlaybackState>.
struct PlaybackState {
    PlaybackState() = default;
    PlaybackState(const PlaybackState&) = delete;
    PlaybackState& operator=(const PlaybackState&) = delete;

    // Clock -------------------------------------------------------------------------
    std::atomic<std::uint64_t> output_samples{0};  // interleaved samples delivered since the last restart
    std::atomic<std::uint64_t> clock_epoch{0};
    std::atomic<std::uint64_t> newest_intent{0};
    std::atomic<std::int64_t> base_position_ms{0};
    std::atomic<std::uint64_t> base_samples{0};
    std::atomic<std::int64_t> clock_track_id{0};
    std::atomic<std::uint64_t> load_serial{0};
    std::atomic<std::uint64_t> played_ms_carry{0};
    std::atomic<std::uint32_t> sample_rate{0};  // of the stream the output plays
    std::atomic<std::uint16_t> channels{0};
    std::atomic<float> speed{1.0F};  // effective speed, 0.5..2.0
    std::atomic<float> requested_speed{1.0F};
    std::atomic<bool> episode_speed_active{false};
    std::atomic<bool> speed_changed{false};
    std::mutex clock_lock;  // serialises the updates of the clock group
    // Player ------------------------------------------------------------------------
    std::atomic<std::uint8_t> player_state{0};  // PlayerState; above 4 reads as idle
    std::atomic<std::uint64_t> intent_counter{0};
    const std::chrono::steady_clock::time_point created = std::chrono::steady_clock::now();
    std::atomic<std::uint64_t> pause_instant{0};    // ns since `created` + 1; 0 = not paused
    std::atomic<std::uint64_t> device_lost_at{0};   // ns since `created` + 1; 0 = never
    std::atomic<bool> ended{false};
    // Set by the application reset: an output rebuild then leaves playback stopped.
    std::atomic<bool> exiting{false};
    FileRelease file_release;  // the decoder's "reading no file now"

    // Sound settings ----------------------------------------------------------------
    std::atomic<float> volume{1.0F};  // 0.0..1.0
    std::atomic<std::uint32_t> crossfade_ms{0};
    std::atomic<float> replaygain_preamp_db{0.0F};
    std::atomic<float> replaygain_fallback_db{0.0F};
    std::atomic<std::int16_t> balance{0};
    std::atomic<std::uint16_t> stereo_width{100};
    std::atomic<std::int32_t> pitch_semitones{0};
    std::atomic<bool> normalize{false};
    std::atomic<bool> mono{false};
    std::atomic<bool> gapless{true};
    std::atomic<bool> keep_pitch{true};
    std::atomic<bool> replaygain_enabled{false};
    std::atomic<bool> replaygain_prevent_clipping{true};
    std::atomic<std::uint8_t> replaygain_mode{0};
    std::atomic<std::uint8_t> gain_source_hint{0};
    std::atomic<bool> album_ordered{false};
    std::atomic<std::uint8_t> shuffle_mode{0};  // 0 off, 1 tracks, 2 albums: the profile's shuffle, as last loaded

    // Transitions, loops and the rest of the player's flags (used by the track loop,
    // the player actions and the analysers).
    std::atomic<bool> idle_after_interrupt{false};
    std::atomic<bool> next_requested{false};
    std::atomic<bool> mixing{false};  // the transition latch: no further next track while set; the exit sets it for good
    std::atomic<bool> automix{false};
    std::atomic<bool> smart_crossfade{false};
    std::atomic<bool> dynamic_crossfade{false};
    std::atomic<bool> album_continuation{false};
    std::atomic<std::uint32_t> pending_transition_ms{0};  // 0 = use crossfade_ms
    std::atomic<std::int64_t> automix_after_track_id{0};
    std::atomic<std::int64_t> automix_next_track_id{0};
    std::atomic<std::uint64_t> automix_fade_start_us{0};
    std::atomic<std::uint64_t> automix_fade_end_us{0};
    std::atomic<std::int64_t> automix_cue_track_id{0};
    std::atomic<std::uint64_t> automix_cue_ms{0};
    std::atomic<bool> pause_after_track{false};
    std::atomic<std::uint64_t> loop_a_ms{0};  // A < B means the loop is active
    std::atomic<std::uint64_t> loop_b_ms{0};
    std::atomic<bool> visualizer{false};
    eq::EqBlock eq;  // gains, switch and changed flag handed to the decoder's equaliser
    std::atomic<std::uint32_t> dsd_precision{256};  // DSD-to-PCM filter taps: 256, 1024 or 2048
    std::atomic<bool> dsd_dop{false};
    std::atomic<bool> match_source_rate{false};
    std::atomic<std::uint32_t> output_channel_mask{0};
    std::atomic<std::uint16_t> output_channel_count{0};

    // Output ------------------------------------------------------------------------
    // The reason of the last refused exclusive open lives in `exclusive_fallback`.
    std::atomic<bool> paused{false};    // the output plays silence and leaves the ring alone
    std::atomic<bool> flushing{false};  // the output drops what is queued and plays silence
    std::atomic<std::uint8_t> exclusive_fallback{0};  // 0, or the refusal code + 1
    std::atomic<std::uint64_t> layout_code{0};        // speaker layout; 0 in shared mode
    std::atomic<std::uint8_t> sample_kind{0};         // OutputSampleFormat code of the open output

    // Readers: lock-free, each from one consistent reading of the clock group.
    PlaybackSnapshot snapshot() const noexcept;
    // As snapshot(), as if `extra_samples` more had been delivered (the position
    // the decoder has reached, counting what waits in the ring).
    PlaybackSnapshot snapshot_with(std::uint64_t extra_samples) const noexcept;
    std::uint64_t position_ms() const noexcept { return snapshot().position_ms; }
    std::uint64_t position_ms_with(std::uint64_t extra_samples) const noexcept {
        return snapshot_with(extra_samples).position_ms;
    }
    std::uint64_t played_ms() const noexcept { return snapshot().played_ms; }
    PlayerState state() const noexcept;

    // Updates of the clock group. Each takes `clock_lock` unless it says otherwise.
    // Restarts the clock: the one way every load, seek, speed change and
    // hand-over moves it.
    void restart_clock(const ClockStart& start) noexcept;
    // The clock restarted at `position_ms` keeping the played time; the caller
    // holds `clock_lock` (or no other thread writes yet).
    void rebase_clock(std::int64_t position_ms) noexcept;
    // The clock restarted at the current position under the speed `new_speed`,
    // with `speed_changed` raised.
    void rebase_with_speed(float new_speed) noexcept;
    // The player state with what goes with it: Loading counts a new load in
    // `load_serial`, Paused stamps `pause_instant`, Ended raises `ended` and
    // every other state lowers it.
    void set_player_state(PlayerState state, std::chrono::steady_clock::time_point now) noexcept;
    // A lost output device: `ended` lowered, `device_lost_at` stamped, paused.
    void mark_device_lost(std::chrono::steady_clock::time_point now) noexcept;
    // A player action is about to load: the state becomes Loading (from any state;
    // a code above 4 is swapped from as it stands) and the load counted. Answers
    // the state before, read as idle when above 4.
    std::uint8_t mark_loading() noexcept;
    // Gives back `before` while the state is still Loading; true when it did.
    bool unmark_loading(std::uint8_t before) noexcept;
    // The format of the open output (the clock's divisor).
    void set_output_format(std::uint32_t rate, std::uint16_t channels) noexcept;
    // Sets the delivered-sample count as it stands (the test tone gives back the
    // count it found).
    void restore_output_samples(std::uint64_t samples) noexcept;

    // Speed: each takes `clock_lock`.
    void set_speed(float x);
    void set_speed_rebased(float x);
    // An episode's own speed for the length of the episode (clamped), without a
    // re-base: the load restarted the clock already. Answers the effective speed
    // before.
    float begin_episode_speed(float x);
    // Back to the requested speed, the clock restarted at the current position;
    // answers the effective speed before.
    float end_episode_speed();
    // The speed of a loaded source with a speed of its own (a podcast episode):
    // applied while such a speed is in force, and kept in the load record so that
    // a re-issued load plays at it.
    void set_episode_speed(float x);

    // Load record. `current_load` is the innermost lock.
    // Playback intents order the requests that change what plays: a request
    // takes a new intent (the counter plus one, atomically; the first is 1)
    // before its first wait and commits it, under the action lock, just before
    // it changes anything.
    std::uint64_t new_intent() noexcept;
    // Raises the committed intent to `intent`; false when a newer one was
    // committed already (the request has been overtaken and gives way).
    bool commit_intent(std::uint64_t intent) noexcept;
    // Whether a newer request committed its intent after `intent`.
    bool overtaken(std::uint64_t intent) const noexcept;

    void record_load(const AudioCmd& cmd);
    // At a gapless or crossfaded transition: the record becomes the next track's
    // (`next`, its load description), keeping the replaced record's intent. Without
    // a record or a description it becomes empty, with a warning.
    void hand_off_load(std::int64_t next_track_id, const std::optional<DecoderLoad>& next, std::uint64_t start_ms);
    std::optional<DecoderLoad> current_load() const;
    std::optional<std::uint64_t> current_intent() const;
    // Forgets what was loaded: after a profile switch nothing of the profile left
    // may be shown as loaded or be loaded again by an output rebuild.
    void clear_load();

    // ReplayGain factors from the sound settings above. "podcast" plays at 1.0; a
    // gain hint, then the source ("manual" or "album"), then album order decide
    // between track and album gain in automatic mode.
    float gain_for_source(const replay_gain::ReplayGainValues& values, std::string_view source) const;
    // The factor the player applies to `track_id`: the recorded load's own values
    // and source while the clock times that track, else `values` (absent: none) with
    // track gain preferred; times 0.707 while normalising.
    float gain_for_track(std::int64_t track_id, const std::optional<replay_gain::ReplayGainValues>& values) const;

    // Nanoseconds since `created` plus one, saturating; never 0.
    std::uint64_t instant_code(std::chrono::steady_clock::time_point now) const noexcept;

private:
    // The update bodies; the caller holds `clock_lock`.
    void restart_locked(const ClockStart& start) noexcept;
    void rebase_with_speed_locked(float new_speed) noexcept;
    // Runs `change` as one update of the clock group.
    template <class Change>
    void publish_locked(Change&& change) noexcept {
        const SequenceWrite write(clock_seq_);
        change();
    }

    SequenceLock clock_seq_;
    mutable std::mutex load_lock_;
    std::optional<DecoderLoad> current_load_;
};


// The range of playback speeds the player plays at.
inline constexpr float kMinSpeed = 0.5F;
inline constexpr float kMaxSpeed = 2.0F;

// Clamps a playback speed to kMinSpeed..kMaxSpeed (NaN gives 1.0).
float clamp_speed(float x) noexcept;

}  // namespace larkspin::audio
