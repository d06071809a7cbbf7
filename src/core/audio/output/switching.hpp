#pragma once
// The engine's output slot and the switches that replace its output: the user's
// choice of device, the exclusive-mode switch, and the rebuilds the engine runs by
// itself (reopen, following the system default, returning to a pinned device,
// rebuilding after a device error), and the decoder's own request for an output
// that fits the stream it is about to play. Every switch runs under the output
// lock; those of the user and the engine keep the order the decoder relies on:
// Unload (when something was active), then the new ring producer, then the
// resumed load.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "core/audio/engine/mode_notice.hpp"
#include "core/audio/notice.hpp"
#include "core/audio/output/open.hpp"
#include "core/audio/output/output_flags.hpp"
#include "core/audio/output/position.hpp"
#include "core/audio/output/stream_format.hpp"
#include "core/audio/playback_state.hpp"
#include "core/base/error.hpp"

namespace larkspin::output {

inline constexpr const char* kRebuildLogTarget = "larkspin_lib::audio::engine::rebuild";

// Where a rebuild goes.
struct RebuildTarget {
    enum class Kind : std::uint8_t { Current, Device, FollowDefault, PinnedReturn };
    Kind kind = Kind::Current;
    std::optional<std::string> device;  // for Device only; none = the system default

    static RebuildTarget current() { return {Kind::Current, std::nullopt}; }
    static RebuildTarget on(std::optional<std::string> d) { return {Kind::Device, std::move(d)}; }
    static RebuildTarget follow_default() { return {Kind::FollowDefault, std::nullopt}; }
    static RebuildTarget pinned_return() { return {Kind::PinnedReturn, std::nullopt}; }
};

// Where the listener was when the output was torn down: ResumeSnapshot (position.hpp).

// The open output's device and the device it was asked for (else the pin).
struct OutputIdentity {
    std::optional<std::string> opened;
    std::optional<std::string> requested;
};

// The engine's side of a switch. Each may be empty where noted.
struct SwitchEngine {
    // Opens an output (output::open with the engine's state, backends and hooks);
    // none as the format: the device's own.
    std::function<tl::expected<OutputHandle, CoreError>(std::optional<std::string> device, bool exclusive,
                                                        const std::optional<StreamFormat>& format)>
        open;
    // Unload straight on the decoder channel; the channel's error text when closed.
    std::function<tl::expected<void, std::string>()> unload_decoder;
    // Hands the new producer to the decoder; the channel's error text when closed.
    std::function<tl::expected<void, std::string>(audio::RingProducer)> swap_producer;
    // The mode announcement after an open, with the stream format it was asked
    // for (none for every switch but the stream's own).
    std::function<void(const OutputHandle& opened, const std::optional<StreamFormat>& asked, bool exclusive_requested)>
        announce;
    // "player:audio-mode-changed" when a failure left the slot empty.
    std::function<void()> mode_changed;
    std::function<void(const std::optional<ResumeSnapshot>&)> resume_playing;
    std::function<void(const std::optional<ResumeSnapshot>&, std::int64_t track_id)> resume_paused;
    std::function<void(audio::PlaybackNoticeKind)> send_notice;
    std::function<bool()> user_paused;
    // The recorded load's intent (may be empty: no load record).
    std::function<std::optional<std::uint64_t>()> current_intent;
    // Starts the device-loss recovery for a device id.
    std::function<void(std::optional<std::string>)> spawn_device_loss_recovery;
    // Reset of the device-flap limit and a stamp of the rebuild gate (may be empty).
    std::function<void()> reset_flap_limit;
    std::function<void()> stamp_rebuild_gate;
    std::function<void()> clear_rebuild_gate;
};

class OutputSwitch {
public:
    // `flags` is the engine's block of output switches; without one the slot keeps
    // a block of its own (a slot used without an engine).
    OutputSwitch(std::shared_ptr<audio::PlaybackState> state, SwitchEngine engine,
                 std::optional<std::string> pinned = std::nullopt,
                 std::shared_ptr<OutputFlags> flags = std::make_shared<OutputFlags>());
    ~OutputSwitch();
    OutputSwitch(const OutputSwitch&) = delete;
    OutputSwitch& operator=(const OutputSwitch&) = delete;

private:
    std::shared_ptr<OutputFlags> flags_;

public:
    // The engine's switches, seen through the shared block. Exclusive output
    // wanted (engine start argument; changed by set_exclusive_output).
    std::atomic<bool>& exclusive_requested = flags_->exclusive_requested;
    std::atomic<bool>& exclusive_engaged = flags_->exclusive_engaged;
    // Park playback when a device error lands on another device.
    std::atomic<bool>& pause_on_device_loss = flags_->pause_on_device_loss;
    // The rate of the last stream format an output was opened for (0: none);
    // written by the mode announcement.
    std::atomic<std::uint32_t>& stream_rate = flags_->stream_rate;

    tl::expected<void, CoreError> set_output_device(std::optional<std::string> device);
    tl::expected<void, CoreError> set_exclusive_output(bool enabled);
    tl::expected<void, CoreError> force_rebuild_output(const RebuildTarget& target, bool exclusive,
                                                       bool expected_change);

    // On the decoder thread, between streams: an output that fits `request` (DoP
    // at the carrier rate, a source rate, or none to leave DoP behind). A DoP
    // request without exclusive output wanted is cleared in place. The open
    // output stays when it already fits; else it is closed and the new one opened
    // on the same target, its producer returned for the caller to install (no
    // Unload, no producer sent). A device that refuses DoP gets a plain output and
    // the outcome says DoP is not engaged. Fails with the open error, the slot
    // then empty. Blocks while another switch holds the output lock.
    tl::expected<SwitchOutcome, CoreError> switch_for_stream(std::optional<StreamFormat>& request);

    // Slot readers; none (or false) when the lock was left broken.
    OutputIdentity output_identity() const;
    std::optional<std::string> requested_output_device() const;
    std::optional<std::string> pinned_device() const;
    bool dop_engaged() const;
    // An output that plays: one whose stream failed counts as none.
    bool has_output() const;
    // The mode the open output runs in: "dop" or "exclusive" as it engaged, else
    // "exclusive-refused" while exclusive output is wanted, else "shared"; the
    // same wish decides it when no output is open.
    audio::AudioMode audio_mode() const;

    // Opens the first output and stores it. At the engine's start nothing is
    // announced: no mode notice is posted or remembered, so the first refusal of a
    // later reopen is still told. An output opened later in the run (the sound
    // server came up) is announced like any reopen, and replaces one that failed.
    enum class Opening : std::uint8_t { EngineStart, LateStart };
    tl::expected<void, CoreError> open_initial(Opening when = Opening::EngineStart);
    // Closes the open output (exit).
    void close();

private:
    enum class Op : std::uint8_t { SetDevice, SetExclusive, Rebuild };
    struct Snapshot {
        std::optional<ResumeSnapshot> resume;
        bool active = false;
    };

    Snapshot take_snapshot() const;
    std::optional<std::string> current_target() const;  // under the lock
    void slot_empty();                                   // under the lock
    // Installs a new output: Unload when still due, the old output closed, the
    // producer sent; the error when the decoder channel closed.
    tl::expected<void, CoreError> install(OutputHandle opened, bool unloaded, bool active);
    void resume(const Snapshot& snap, bool park);
    // Stores an output opened for a stream and announces it; under the lock.
    SwitchOutcome install_for_stream(OutputHandle opened, const std::optional<StreamFormat>& asked, bool exclusive);

    std::shared_ptr<audio::PlaybackState> state_;
    SwitchEngine engine_;
    mutable std::mutex lock_;
    std::optional<OutputHandle> slot_;
    std::optional<std::string> pinned_;
};

}  // namespace larkspin::output
