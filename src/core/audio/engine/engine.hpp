#pragma once
// The one handle through which the rest of the program drives playback. Built once
// at start-up and shared by reference count for the life of the process; any
// thread may call it. It owns the sending end of the command channel to the
// decoder thread, the playback-state block shared with the decoder and the output,
// the decoder thread's handle, the user-paused flag kept in step with what is sent,
// and the last output-mode notice.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <tl/expected.hpp>

#include "core/audio/engine/channel.hpp"
#include "core/audio/engine/command.hpp"
#include "core/audio/engine/mode_notice.hpp"
#include "core/audio/notice.hpp"
#include "core/audio/output/output_flags.hpp"
#include "core/audio/output/position.hpp"
#include "core/audio/playback_state.hpp"
#include "core/base/error.hpp"

namespace larkspin::audio {

// A copy of the engine's user-paused flag for code that has no engine at hand
// (a live stream registering its time-shift buffer); written by AudioEngine::send.
std::atomic<bool>& engine_paused() noexcept;

// The decoder thread as the engine holds it. The thread announces the end of its
// body under a lock, so the exit waits on that announcement with a deadline and
// then joins. A thread still running when its owner lets go keeps its own record
// and detaches itself as it ends: the only way it outlives its owner is a stuck
// decoder at exit, which must not hold the exit beyond its budget.
class DecoderThread {
public:
    DecoderThread() = default;
    // Starts `body` on a thread named `name` (shortened for the kernel as
    // base::kernel_thread_name does).
    static tl::expected<DecoderThread, std::string> spawn(std::string name, std::function<void()> body);
    DecoderThread(DecoderThread&&) noexcept = default;
    DecoderThread& operator=(DecoderThread&&) noexcept;
    DecoderThread(const DecoderThread&) = delete;
    DecoderThread& operator=(const DecoderThread&) = delete;
    // As release().
    ~DecoderThread();

    // True once the body has returned (or for an empty handle). Never blocks long.
    bool finished() const noexcept;
    // Blocks until the body has returned or `deadline` has passed; true when it returned.
    bool wait_finished(std::chrono::steady_clock::time_point deadline) const;
    // Joins a finished thread; a running one is let go to end by itself.
    void release() noexcept;

    struct Record;

private:
    std::shared_ptr<Record> record_;
};

// Why the current source ends: a sent command stopped it, or the program exits.
enum class SourceEnd : std::uint8_t { Stopped, Exiting };

// The reactions to sent commands that belong to other subsystems (live-stream
// time-shift buffer, network readers, podcast streams); each may be empty and
// must return at once.
struct EngineHooks {
    // Emits one event to every window; failures are dropped.
    std::function<void(std::string_view name, std::string payload_json)> emit;
    // A command that ends the current source went out, or the exit began.
    std::function<void(SourceEnd why)> end_current_source;
    // The user-paused flag changed with a sent command.
    std::function<void(bool paused)> paused_changed;
    // A command that asks for sound (a load, the test tone) is about to go out:
    // opens the output when none is open, so a sound server that came up after
    // the start is used without a restart. Fails with why there is still no
    // sound (no sound server was reached, say), which the refused command then
    // answers. Blocks while it tries; never sends through the engine.
    std::function<tl::expected<void, CoreError>()> ensure_output;
    // Playback was parked where the listener was (the test tone interrupted it):
    // stores that resume point when a profile is free to take it; never waits.
    std::function<void(const output::PausedResumePoint&)> save_paused_point;
};

class AudioEngine {
public:
    // The engine module's own target, of which "::rebuild" and "::resume" are the
    // sub-targets.
    static constexpr std::string_view kLogTarget = "larkspin_lib::audio::engine";
    static constexpr std::string_view kDecoderThreadName = "larkspin-audio-decoder";

    AudioEngine(CommandSender command_tx, std::shared_ptr<PlaybackState> state, EngineHooks hooks);
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;
    // Sends Shutdown straight on the channel (a closed one is ignored) and lets a
    // decoder that still runs end by itself; never waits.
    ~AudioEngine();

    // Serialises player actions (play, skip, queue jumps, the analytics advance):
    // an action holds the guard for its whole run and sends inside it, so the
    // send lock is always taken after this one. Blocking callers only: actions
    // run on the blocking pool, never on the event loop or the audio thread.
    [[nodiscard]] std::unique_lock<std::mutex> action_lock() { return std::unique_lock(action_lock_); }

    // Sends one command, keeping the user-paused flag and the hooks in step with it.
    // Synchronous and short. A command that asks for sound is refused with the
    // error of ensure_output when that failed, before anything changes: the
    // decoder would only find no output to play into. A closed channel gives the
    // audio error "audio command channel closed: sending on a disconnected
    // channel" and restores the flag.
    tl::expected<void, CoreError> send(AudioCmd cmd);

    // Sends Stop and waits, in 10 ms pauses, until the player reports idle;
    // success at once when the decoder is gone. The audio error "audio engine did
    // not reach Idle within timeout" when `timeout` passes first. Blocks.
    tl::expected<void, CoreError> stop_and_wait(std::chrono::milliseconds timeout);

    // From now on an output rebuild leaves playback stopped (the application
    // reset); never cleared.
    void set_exiting() noexcept;

    // The two sound-option switches: send SetNormalize or SetReplayGain with `on`
    // and, only when it went out, store `on` as the shared flag, so the flag never
    // claims what the decoder was not told. Both share one lock, so racing
    // switches leave the flags in the order their sends reached the decoder.
    tl::expected<void, CoreError> set_normalize(bool on);
    tl::expected<void, CoreError> set_replay_gain(bool on);

    // Plays the output test tone: playback that is loading, playing or paused is
    // stopped first and parked at its position (the player reports idle), so the
    // user can resume it after the tone.
    tl::expected<void, CoreError> play_test_tone();

    // Sends Unload straight on the channel (no send lock, paused flag untouched)
    // and applies the stop effects; the channel's text when it is closed. Called by
    // output switching, under the output lock, before it closes a stream.
    tl::expected<void, std::string_view> unload_decoder();

    // Stores the decoder thread once it runs (once, at the engine's start).
    void adopt_decoder_thread(DecoderThread thread);

    // Ends the decoder: Shutdown straight on the channel (a closed channel is
    // ignored), the stop effects, then a wait on the thread's end announcement
    // until `deadline` and the join. A thread still running then is let go to end
    // by itself, with a warning. True when no decoder is left running. The play
    // analytics live above the engine: the exit drains them after this returns.
    // Blocks the caller; runs once, at exit.
    bool shutdown(std::chrono::steady_clock::time_point deadline);

    // The requested music speed, clamped to 0.5..2.0 (used while nothing plays).
    void set_speed(float speed) { state_->set_speed(speed); }

    // After every output open: stores the stream rate and whether the output runs
    // exclusive, emits "player:audio-mode-changed" and posts a refusal notice
    // unless the same one was posted after the previous open. `rate` is none when
    // the output was opened without a stream format; `output` none without one.
    void announce_output_mode(std::optional<std::uint32_t> rate, bool dop_requested, bool exclusive_requested,
                              const std::optional<OutputFacts>& output);
    // Logs and posts one "player:notice"; emit failures are dropped.
    void send_notice(PlaybackNoticeKind kind);

    PlaybackState& state() const noexcept { return *state_; }
    // The library id of the track the engine has loaded, playing or paused; 0 (or
    // below 1) when none, and 0 after a profile switch. A plain load: no lock.
    std::int64_t current_track_id() const noexcept {
        return state_->clock_track_id.load(std::memory_order_acquire);
    }
    const std::shared_ptr<PlaybackState>& state_handle() const noexcept { return state_; }
    bool user_paused() const;

    // The output switches; the output slot is handed the same block.
    const std::shared_ptr<output::OutputFlags>& output_flags() const noexcept { return flags_; }

    // Until a decoder thread runs, the producer of the newest output waits here
    // for it; a decoder takes it when it starts. Once a decoder runs, new
    // producers go to it over the channel instead.
    bool decoder_running() const;
    void hold_producer(RingProducer producer);
    std::optional<RingProducer> take_held_producer();

    // Puts a command straight on the channel, bypassing send: no paused flag, no
    // stop effects (the resumed load after an output rebuild, a new producer).
    tl::expected<void, std::string_view> send_direct(AudioCmd cmd) const { return command_tx_.send(std::move(cmd)); }

    // The parked load and the deferred seek.
    output::ResumeRecords& resume_records() noexcept { return resume_records_; }

private:
    std::shared_ptr<output::OutputFlags> flags_ = std::make_shared<output::OutputFlags>();
    output::ResumeRecords resume_records_;

public:
    // Written by output switching and the announcement.
    std::atomic<std::uint32_t>& stream_rate = flags_->stream_rate;
    std::atomic<bool>& exclusive_requested = flags_->exclusive_requested;
    std::atomic<bool>& exclusive_engaged = flags_->exclusive_engaged;
    // Park playback when the output device goes away (a stored sound setting).
    std::atomic<bool>& pause_on_device_loss = flags_->pause_on_device_loss;
    // Raised while a profile switch runs: a seek then goes to the decoder at once
    // rather than waiting as a deferred seek, which the switch forgets.
    std::atomic<bool> profile_switching{false};

private:
    void apply_stop_effects(SourceEnd why);

    CommandSender command_tx_;
    std::shared_ptr<PlaybackState> state_;
    EngineHooks hooks_;

    tl::expected<void, CoreError> send_sound_option(AudioCmd cmd, std::atomic<bool>& flag, bool on);

    std::mutex action_lock_;        // outermost: held for a whole player action
    std::mutex sound_option_lock_;  // the sound-option switches; taken before the send lock
    mutable std::mutex send_lock_;  // held for the whole of send
    bool paused_ = false;           // under send_lock_

    mutable std::mutex decoder_lock_;
    std::optional<DecoderThread> decoder_;

    std::mutex notice_lock_;
    std::optional<PlaybackNoticeKind> last_mode_notice_;

    std::mutex held_lock_;
    std::optional<RingProducer> held_producer_;
};

}  // namespace larkspin::audio
