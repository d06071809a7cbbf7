/*
 * Turns player calls into commands on the channel to the decoder thread, and keeps the paused
 * flag, the hooks and the events in step with what went out. Stop and the test tone pass through
 * send() and its lock, while Unload and Shutdown go straight to the channel. DecoderThread and the
 * thread it started share one Record, whose lock guards the end-of-body flag that finished(),
 * wait_finished() and release() read. The decoder handle, the last mode notice and the held
 * producer each have a lock of their own.
 */
#include "core/audio/engine/engine.hpp"

#include "core/base/clock.hpp"

#include "core/audio/engine/player_events.hpp"
#include "core/base/thread_name.hpp"
#include "core/logging/log.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::audio {
namespace {

std::string_view notice_variant_name(PlaybackNoticeKind kind) {
    switch (kind) {
        case PlaybackNoticeKind::ExclusiveRefused: return "ExclusiveRefused";
        case PlaybackNoticeKind::ExclusiveRefusedBusy: return "ExclusiveRefusedBusy";
        case PlaybackNoticeKind::ExclusiveRefusedNotAllowed: return "ExclusiveRefusedNotAllowed";
        case PlaybackNoticeKind::ExclusiveRefusedFormat: return "ExclusiveRefusedFormat";
        case PlaybackNoticeKind::DopRefused: return "DopRefused";
        case PlaybackNoticeKind::PausedDeviceLost: return "PausedDeviceLost";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new kind lacks a name.
    return "ExclusiveRefused";
}

}  // namespace

// One flag for the whole process, not one per engine: a second engine would write the same copy.
std::atomic<bool>& engine_paused() noexcept {
    static std::atomic<bool> ENGINE_PAUSED{false};
    return ENGINE_PAUSED;
}

// --- DecoderThread ---------------------------------------------------------------

// Shared by the owner and the running thread; whichever lets go last ends it.
struct DecoderThread::Record {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;  // under `lock`: the body has returned
    std::thread thread;

    ~Record() {
        if (!thread.joinable()) return;
        // The owner let go of a thread that was still running: it ends here, on
        // itself, and cannot join itself.
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();  // the body has returned: the thread's reference is gone
    }
};

tl::expected<DecoderThread, std::string> DecoderThread::spawn(std::string name, std::function<void()> body) {
    DecoderThread t;
    t.record_ = std::make_shared<Record>();
    // The thread holds the record until it has ended its body.
    std::lock_guard start(t.record_->lock);
    // The record lock is held while the thread handle is stored, so a body that returns at once
    // cannot set `done` before `thread` is assigned. If the start throws, no thread is joinable
    // and the record is simply dropped.
    try {
        t.record_->thread = std::thread([name = std::move(name), body = std::move(body), record = t.record_]() mutable {
            base::set_current_thread_name(name);
            body();
            {
                std::lock_guard lock(record->lock);
                record->done = true;
            }
            // Must come before the reset, which may destroy the record and this condition variable
            // with it.
            record->ended.notify_all();
            record.reset();
        });
    } catch (const std::system_error& e) {
        return tl::unexpected(std::string(e.what()));
    }
    return t;
}

DecoderThread& DecoderThread::operator=(DecoderThread&& other) noexcept {
    // Without the self check, release() would empty the very record about to be moved. A thread
    // still running in the old handle is let go, not waited for.
    if (this != &other) {
        release();
        record_ = std::move(other.record_);
    }
    return *this;
}

DecoderThread::~DecoderThread() { release(); }

bool DecoderThread::finished() const noexcept {
    if (!record_) return true;
    std::lock_guard lock(record_->lock);
    return record_->done;
}

bool DecoderThread::wait_finished(std::chrono::steady_clock::time_point deadline) const {
    if (!record_) return true;
    std::unique_lock lock(record_->lock);
    // The predicate is tested under the lock before any waiting, so an end announced earlier is
    // not missed, and a deadline already past still gives true for a finished body.
    return record_->ended.wait_until(lock, deadline, [&] { return record_->done; });
}

void DecoderThread::release() noexcept {
    if (!record_) return;
    // Emptying the handle first makes a second release(), such as the destructor's, return at
    // once.
    std::shared_ptr<Record> record = std::move(record_);
    bool done = false;
    {
        std::lock_guard lock(record->lock);
        done = record->done;
    }
    // `done` may have turned true since it was read; if the thread has also dropped its reference,
    // the local one is the last and ~Record joins instead.
    if (done && record->thread.joinable()) record->thread.join();
    // Running: the last reference (maybe the thread's own) ends it.
}

// --- AudioEngine -----------------------------------------------------------------

AudioEngine::AudioEngine(CommandSender command_tx, std::shared_ptr<PlaybackState> state, EngineHooks hooks)
    : command_tx_(std::move(command_tx)), state_(std::move(state)), hooks_(std::move(hooks)) {}

// An engine let go without shutdown() (a test, say) ends its decoder all the
// same: other senders keep the channel open (the analytics task's own), and the
// decoder keeps that task's channel open in turn, so neither would ever end.
AudioEngine::~AudioEngine() { (void)command_tx_.send(AudioCmd::Shutdown{}); }

// Takes the send lock, so it waits out a send in progress and never sees a flag value that a
// failed send is about to roll back.
bool AudioEngine::user_paused() const {
    std::lock_guard lock(send_lock_);
    return paused_;
}

void AudioEngine::apply_stop_effects(SourceEnd why) {
    if (hooks_.end_current_source) hooks_.end_current_source(why);
}

tl::expected<void, CoreError> AudioEngine::play_test_tone() {
    const PlaybackSnapshot now = state_->snapshot();
    if (now.state == PlayerState::Loading || now.state == PlayerState::Playing || now.state == PlayerState::Paused) {
        // Intent, track and position are captured before Stop goes out, because the decoder's
        // reaction to it may change them. If Stop cannot be sent, nothing is parked and no tone is
        // asked for.
        const output::ResumeSnapshot snapshot{state_->current_intent(), now.track_id, now.position_ms};
        if (auto stopped = send(AudioCmd::Stop{}); !stopped) return stopped;
        const auto point = output::resume_paused(*state_, resume_records_, snapshot, snapshot.track_id);
        if (point && hooks_.save_paused_point) hooks_.save_paused_point(*point);
        state_->set_player_state(PlayerState::Idle, std::chrono::steady_clock::now());
        if (hooks_.emit)
            hooks_.emit(kPlayerStateEvent,
                        player_event_json(PlayerStateEvent{
                            PlayerState::Idle, snapshot.track_id > 0 ? std::optional<std::int64_t>(snapshot.track_id)
                                                                     : std::nullopt}));
    }
    return send(AudioCmd::PlayTestTone{});
}

namespace {

bool asks_for_sound(const AudioCmd& cmd) noexcept { return is_load(cmd) || cmd.as<AudioCmd::PlayTestTone>(); }

}  // namespace

tl::expected<void, CoreError> AudioEngine::send(AudioCmd cmd) {
    // Before the send lock: opening an output takes the output lock, which an
    // output switch holds while it unloads the decoder.
    if (hooks_.ensure_output && asks_for_sound(cmd)) {
        if (auto ensured = hooks_.ensure_output(); !ensured) return ensured;
    }
    // Held through the channel send and the hooks, so flag changes follow the order of the
    // commands. The mutex is not recursive: a hook called from here must not call send() or
    // user_paused().
    std::lock_guard lock(send_lock_);
    const bool old_paused = paused_;
    switch (paused_effect(cmd)) {
        case PausedEffect::Clears: paused_ = false; break;
        case PausedEffect::Sets: paused_ = true; break;
        case PausedEffect::Leaves: break;
    }
    // Worked out before the send, which moves `cmd` away.
    const bool stop = ends_current_source(cmd, state_->newest_intent.load(std::memory_order_acquire));

    if (auto sent = command_tx_.send(std::move(cmd)); !sent) {
        paused_ = old_paused;
        return tl::unexpected(CoreError(CoreError::Audio{"audio command channel closed: " + std::string(sent.error())}));
    }
    if (stop) apply_stop_effects(SourceEnd::Stopped);
    // Only a real change is passed on: two commands in a row that set the flag call paused_changed
    // once, for the first.
    if (paused_ != old_paused) {
        engine_paused().store(paused_, std::memory_order_relaxed);
        if (hooks_.paused_changed) hooks_.paused_changed(paused_);
    }
    return {};
}

tl::expected<void, std::string_view> AudioEngine::unload_decoder() {
    if (auto sent = command_tx_.send(AudioCmd::Unload{}); !sent) return tl::unexpected(sent.error());
    // Reached only when Unload went out; on a closed channel the current source is left as it is.
    apply_stop_effects(SourceEnd::Stopped);
    return {};
}

bool AudioEngine::decoder_running() const {
    std::lock_guard lock(decoder_lock_);
    // A handle whose body has returned counts as not running, even though it is still stored.
    return decoder_.has_value() && !decoder_->finished();
}

void AudioEngine::hold_producer(RingProducer producer) {
    std::lock_guard lock(held_lock_);
    // A later producer replaces one still waiting, so only the newest output is served.
    held_producer_ = std::move(producer);
}

std::optional<RingProducer> AudioEngine::take_held_producer() {
    std::lock_guard lock(held_lock_);
    std::optional<RingProducer> out;
    // Swapping, unlike moving out of the optional, leaves the slot empty, so a producer is handed
    // out once and the next call gets none until another is held.
    out.swap(held_producer_);
    return out;
}

void AudioEngine::adopt_decoder_thread(DecoderThread thread) {
    std::lock_guard lock(decoder_lock_);
    decoder_ = std::move(thread);
}

bool AudioEngine::shutdown(std::chrono::steady_clock::time_point deadline) {
    (void)command_tx_.send(AudioCmd::Shutdown{});
    // Applied even when the channel is already closed, unlike in unload_decoder().
    apply_stop_effects(SourceEnd::Exiting);

    std::optional<DecoderThread> thread;
    {
        std::lock_guard lock(decoder_lock_);
        // Taken out under the lock but waited on outside it, so decoder_running() does not block
        // for the whole wait; from here on it reports false.
        thread.swap(decoder_);
    }
    if (!thread) return true;
    const bool finished = thread->wait_finished(deadline);
    if (!finished) log::warn(kLogTarget, "decoder still running at exit; last play not credited");
    thread->release();
    return finished;
}

void AudioEngine::announce_output_mode(std::optional<std::uint32_t> rate, bool dop_requested,
                                       bool exclusive_requested_now, const std::optional<OutputFacts>& output) {
    // An absent rate is stored as 0. Both values are stored before the event goes out, since its
    // payload is null and carries neither.
    stream_rate.store(rate.value_or(0), std::memory_order_relaxed);
    exclusive_engaged.store(output && output->exclusive_engaged, std::memory_order_relaxed);
    if (hooks_.emit) hooks_.emit(kAudioModeChangedEvent, "null");

    const auto derived = derive_mode_notice(dop_requested, exclusive_requested_now, output,
                                            state_->exclusive_fallback.load(std::memory_order_relaxed));
    bool post = false;
    {
        std::lock_guard lock(notice_lock_);
        // Compare and store share one lock, so two announcements cannot both post the same change.
        // An open without a refusal resets the memory: busy, busy, none, busy posts on the first
        // and the fourth.
        post = derived && derived != last_mode_notice_;
        last_mode_notice_ = derived;
    }
    if (post) send_notice(*derived);
}

void AudioEngine::send_notice(PlaybackNoticeKind kind) {
    log::info(kLogTarget, "playback notice", {{"notice", notice_variant_name(kind)}});
    if (hooks_.emit) hooks_.emit(kPlaybackNoticeEvent, wire::to_json(PlaybackNotice{kind}));
}

tl::expected<void, CoreError> AudioEngine::stop_and_wait(std::chrono::milliseconds timeout) {
    if (!send(AudioCmd::Stop{})) return {};
    const std::int64_t deadline = clock::monotonic_ms() + timeout.count();
    for (;;) {
        // Idle is tested before the deadline, so an idle player succeeds even with a zero timeout.
        // With 25 ms the tests fall at about 0, 10, 20 and 30 ms, and the last one gives up.
        if (state_->state() == PlayerState::Idle) return {};
        if (clock::monotonic_ms() >= deadline)
            return tl::unexpected(CoreError(CoreError::Audio{"audio engine did not reach Idle within timeout"}));
        clock::sleep_for(std::chrono::milliseconds(10));
    }
}

void AudioEngine::set_exiting() noexcept { state_->exiting.store(true, std::memory_order_release); }

}  // namespace larkspin::audio
