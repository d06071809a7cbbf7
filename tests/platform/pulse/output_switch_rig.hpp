/*
 * Wires an OutputSwitch to callbacks that write each step as a line of text into one log, so that
 * a test can compare what happened and in which order. Opens are counted and passed on to
 * output::open. The producer of a new ring waits in pending_ until start_playing moves it into a
 * ToneFeeder, so a swap has to come before each start or resume. The engine's callbacks and the
 * test share the log, the counters and pending_ under a single mutex.
 */
#pragma once
// An output slot wired to the real sound server, with a stand-in for the decoder
// that records what the switch sends it and plays a tone from the ring it is given.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/audio/output/open.hpp"
#include "core/audio/output/output_events.hpp"
#include "core/audio/output/recovery.hpp"
#include "core/audio/output/switching.hpp"
#include "platform/pulse/devices.hpp"
#include "platform/pulse/output_backend.hpp"
#include "tone_feeder.hpp"

namespace larkspin::test {

using namespace std::chrono_literals;

// The predicate runs at least once and the deadline is looked at only after it has failed, so a
// condition that already holds succeeds even with a limit of zero.
template <class P>
bool eventually(P pred, std::chrono::milliseconds limit = 5000ms)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Samples are widened to int first: -32768 then gives 32768, which a 16-bit sample cannot hold. An
// empty recording gives 0.
inline int peak_of(const std::vector<std::int16_t>& s)
{
    int p = 0;
    for (auto v : s)
        p = std::max(p, std::abs(static_cast<int>(v)));
    return p;
}

// The callbacks capture this, so a rig has to stay where it was built; its mutex member already
// rules out copying and moving.
class SwitchRig {
public:
    explicit SwitchRig(output::OutputBackends backends = pulse::system_output_backends())
        : backends_(std::move(backends))
    {
        output::SwitchEngine e;
        // Counts attempts, the first open included and before the result is known: a start
        // followed by one rebuild gives 2.
        e.open = [this](std::optional<std::string> device, bool exclusive, const std::optional<output::StreamFormat>& format) {
            { std::lock_guard l(m_); ++opens; }
            // The hooks are made anew at each open because rebuilds is set only at the end of the
            // constructor; the lambda reads the member when it is called.
            return output::open(state, backends_, std::move(device), exclusive, format,
                                output::recovery::output_hooks(emitter(), rebuilds, tasks));
        };
        e.unload_decoder = [this]() -> tl::expected<void, std::string> {
            feeder_.reset();
            record("unload");
            return {};
        };
        // The lock is released before record(), which takes the same non-recursive mutex and would
        // otherwise deadlock. The other callbacks follow the same pattern.
        e.swap_producer = [this](audio::RingProducer p) -> tl::expected<void, std::string> {
            { std::lock_guard l(m_); pending_ = std::move(p); }
            record("swap");
            return {};
        };
        e.announce = [this](const output::OutputHandle& h, const std::optional<output::StreamFormat>&,
                            bool exclusive_requested) {
            record("announce " + h.opened_device.value_or("<unnamed>") + (h.exclusive ? " exclusive" : " shared") +
                   (exclusive_requested ? " asked-exclusive" : ""));
        };
        e.mode_changed = [this] { record("mode-changed"); };
        // The log line comes last: a test that has seen "resume_playing" can rely on resumed_at
        // being set and the new feeder being in place. Without a snapshot playback resumes at 0.
        e.resume_playing = [this](const std::optional<output::ResumeSnapshot>& s) {
            const auto pos = s ? s->position_ms : 0;
            { std::lock_guard l(m_); resumed_at = pos; }
            start_playing(pos);
            record("resume_playing");
        };
        // Makes no feeder, so the swapped-in producer stays in pending_ and no tone plays.
        e.resume_paused = [this](const std::optional<output::ResumeSnapshot>& s, std::int64_t) {
            { std::lock_guard l(m_); resumed_at = s ? s->position_ms : 0; }
            record("resume_paused");
        };
        e.send_notice = [this](audio::PlaybackNoticeKind k) {
            record(std::string("notice ") + std::string(audio::notice_code(k)));
        };
        e.user_paused = [] { return false; };
        e.spawn_device_loss_recovery = [this](std::optional<std::string> d) {
            output::recovery::spawn_device_loss_recovery(tasks, rebuilds, output::DeviceChoice::from(d));
        };
        e.reset_flap_limit = [this] { rebuilds->reset_flap_limit(); };
        e.stamp_rebuild_gate = [this] { rebuilds->stamp_gate(); };
        e.clear_rebuild_gate = [this] { rebuilds->clear_gate(); };
        slot = std::make_unique<output::OutputSwitch>(state, std::move(e));
        output::DeviceQueries q;
        q.default_device_name = [] { return output::default_output_device_name(); };
        q.list_devices = [] { return output::list_output_devices(); };
        // Built last because it needs the finished slot; the destructor therefore lets go of it
        // before the slot.
        rebuilds = std::make_shared<output::OutputRebuilds>(*slot, std::move(q));
    }

    ~SwitchRig()
    {
        tasks->stop_and_join();  // no recovery task holds the engine any more
        rebuilds.reset();
        feeder_.reset();
        slot.reset();
    }

    // The engine starts: first output, then the decoder plays from 0.
    void start()
    {
        // The initial open hands its producer over through swap_producer, which is where
        // start_playing finds it.
        auto opened = slot->open_initial();
        if (!opened)
            throw std::runtime_error(opened.error().to_string());
        state->player_state = static_cast<std::uint8_t>(audio::PlayerState::Playing);
        start_playing(0);
    }

    output::recovery::EventEmitter emitter()
    {
        return [this](std::string_view name, std::string payload) {
            record(std::string(name) + " " + payload);
        };
    }

    void record(std::string line)
    {
        { std::lock_guard l(m_); log_.push_back(std::move(line)); }
        cv_.notify_all();
    }

    std::vector<std::string> log() const
    {
        std::lock_guard l(m_);
        return log_;
    }

    // Matches a whole line, not a part of one. It takes no lock of its own, since log() locks and
    // returns a copy.
    bool logged(const std::string& line) const
    {
        const auto v = log();
        return std::find(v.begin(), v.end(), line) != v.end();
    }

    int open_count() const
    {
        std::lock_guard l(m_);
        return opens;
    }

    std::uint64_t resumed_position() const
    {
        std::lock_guard l(m_);
        return resumed_at;
    }

    std::shared_ptr<audio::PlaybackState> state = std::make_shared<audio::PlaybackState>();
    std::shared_ptr<base::ThreadGroup> tasks = std::make_shared<base::ThreadGroup>();
    std::unique_ptr<output::OutputSwitch> slot;
    std::shared_ptr<output::OutputRebuilds> rebuilds;

private:
    void start_playing(std::uint64_t position_ms)
    {
        audio::RingProducer p;
        {
            // The producer is taken in a scope of its own, so m_ is never held together with
            // clock_lock. This uses pending_ up: a further call needs another swap first.
            std::lock_guard l(m_);
            p = std::move(pending_);
        }
        {
            // The clock is rebased and the state set to Playing before the feeder exists, so the
            // new tone counts from position_ms and not from the old position.
            std::lock_guard l(state->clock_lock);
            state->rebase_clock(static_cast<std::int64_t>(position_ms));
        }
        state->player_state = static_cast<std::uint8_t>(audio::PlayerState::Playing);
        feeder_ = std::make_unique<ToneFeeder>(std::move(p), 440.0, 0.5F);
    }

    output::OutputBackends backends_;
    // Guards log_, pending_, opens and resumed_at; mutable so that the const readers can lock it.
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::string> log_;
    audio::RingProducer pending_;
    std::unique_ptr<ToneFeeder> feeder_;
    int opens = 0;
    std::uint64_t resumed_at = 0;
};

}  // namespace larkspin::test
