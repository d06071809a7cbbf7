/*
 * Replaces the audio output held in one slot while playback may be running. The user's and the
 * engine's switches follow one path: take the output lock, note the playback state, release an
 * exclusive output, open the replacement, then install, announce and resume. A shared output stays
 * open until its replacement exists, so a failed open leaves it in place. Everything outside the
 * slot goes through the engine's callbacks, which run with the lock held, so a callback must not
 * call a method here that takes the lock.
 */
#include "core/audio/output/switching.hpp"

#include "core/logging/log.hpp"

namespace larkspin::output {

namespace {

constexpr const char* kChannelClosed = "audio command channel closed: ";

CoreError switching_audio_error(std::string text) { return CoreError(CoreError::Audio{std::move(text)}); }

CoreError channel_closed(const std::string& send_error) { return switching_audio_error(kChannelClosed + send_error); }

}  // namespace

// The atomic references in the class are bound through flags_, which is declared ahead of them for
// that reason and must not be null. A null argument therefore gets a fresh block.
OutputSwitch::OutputSwitch(std::shared_ptr<audio::PlaybackState> state, SwitchEngine engine,
                           std::optional<std::string> pinned, std::shared_ptr<OutputFlags> flags)
    : flags_(flags ? std::move(flags) : std::make_shared<OutputFlags>()),
      state_(std::move(state)),
      engine_(std::move(engine)),
      pinned_(std::move(pinned)) {}

OutputSwitch::~OutputSwitch() { close(); }

// Both names are read under one lock so that they describe the same output.
OutputIdentity OutputSwitch::output_identity() const {
    std::lock_guard lock(lock_);
    OutputIdentity id;
    if (slot_) id.opened = slot_->opened_device;
    id.requested = (slot_ && slot_->requested_device) ? slot_->requested_device : pinned_;
    return id;
}

std::optional<std::string> OutputSwitch::requested_output_device() const { return output_identity().requested; }

std::optional<std::string> OutputSwitch::pinned_device() const {
    std::lock_guard lock(lock_);
    return pinned_;
}

bool OutputSwitch::dop_engaged() const {
    std::lock_guard lock(lock_);
    return slot_ && slot_->dop;
}

bool OutputSwitch::has_output() const {
    std::lock_guard lock(lock_);
    return slot_ && !slot_->failed();
}

audio::AudioMode OutputSwitch::audio_mode() const {
    std::lock_guard lock(lock_);
    std::optional<audio::OutputFacts> open;
    if (slot_) open = audio::OutputFacts{slot_->exclusive, slot_->dop};
    return audio::audio_mode(open, exclusive_requested.load());
}

// The replacement is opened before the old output is touched, so a failed open changes neither the
// slot nor the flags.
tl::expected<void, CoreError> OutputSwitch::open_initial(Opening when) {
    std::lock_guard lock(lock_);
    const bool exclusive = exclusive_requested.load();
    auto opened = engine_.open(current_target(), exclusive, std::nullopt);
    // A failed output stays until its replacement opens: it goes on asking for its
    // own rebuild meanwhile.
    if (!opened) return tl::unexpected(opened.error());
    if (slot_) {
        // What the decoder was playing into the failed output is let go, as at
        // any switch; the command that asked for sound loads what it plays.
        if (take_snapshot().active && engine_.unload_decoder) (void)engine_.unload_decoder();
        slot_->close();
        slot_.reset();
    }
    if (engine_.swap_producer) {
        // The decoder gets the producer before the output is stored. If its channel is closed
        // nothing could feed the new output, so that is closed again at once.
        if (auto sent = engine_.swap_producer(std::move(opened->producer)); !sent) {
            opened->close();
            return tl::unexpected(channel_closed(sent.error()));
        }
    }
    slot_ = std::move(*opened);
    exclusive_engaged = slot_->exclusive;
    if (when == Opening::LateStart && engine_.announce) engine_.announce(*slot_, std::nullopt, exclusive);
    return {};
}

void OutputSwitch::close() {
    std::lock_guard lock(lock_);
    if (slot_) slot_->close();
    slot_.reset();
}

// The device the open output was asked for wins over the pin. Once the slot is reset only the pin
// is left, so a switch that wants to stay on the same device must read this before it closes
// anything.
std::optional<std::string> OutputSwitch::current_target() const {
    if (slot_ && slot_->requested_device) return slot_->requested_device;
    return pinned_;
}

// The flag drops before the notification, so a listener that reads it in response no longer sees
// exclusive output as engaged.
void OutputSwitch::slot_empty() {
    exclusive_engaged = false;
    if (engine_.mode_changed) engine_.mode_changed();
}

// Only Loading, Playing and Paused count as active; in the other states a switch sends no Unload
// and resumes nothing. Callers take this before the unload and the close, while the clock still
// describes the old output.
OutputSwitch::Snapshot OutputSwitch::take_snapshot() const {
    Snapshot s;
    const audio::PlaybackSnapshot now = state_->snapshot();
    s.active = now.state == audio::PlayerState::Loading || now.state == audio::PlayerState::Playing ||
               now.state == audio::PlayerState::Paused;
    ResumeSnapshot r;
    r.load_intent = engine_.current_intent ? engine_.current_intent() : std::nullopt;
    r.track_id = now.track_id;
    r.position_ms = now.position_ms;
    s.resume = r;
    return s;
}

// The second half of a switch, run once the new output is open. If the Unload cannot be sent, only
// the new output is closed and a shared one still in the slot survives; if the producer cannot be
// sent, the old output is already gone and the slot ends empty. On success the caller still has to
// set exclusive_engaged from the slot.
tl::expected<void, CoreError> OutputSwitch::install(OutputHandle opened, bool unloaded, bool active) {
    // A caller that released an exclusive output has already sent the Unload and says so through
    // `unloaded`, which keeps it from being sent twice.
    if (active && !unloaded && engine_.unload_decoder) {
        if (auto u = engine_.unload_decoder(); !u) {
            opened.close();
            if (!slot_) slot_empty();
            return tl::unexpected(channel_closed(u.error()));
        }
    }
    if (slot_) {
        slot_->close();
        slot_.reset();
    }
    if (engine_.swap_producer) {
        if (auto sent = engine_.swap_producer(std::move(opened.producer)); !sent) {
            opened.close();
            slot_empty();
            return tl::unexpected(channel_closed(sent.error()));
        }
    }
    slot_ = std::move(opened);
    return {};
}

void OutputSwitch::resume(const Snapshot& snap, bool park) {
    if (!snap.active) return;
    // The pause is read now and not from the snapshot, so a pause made while the new output was
    // opening is still respected.
    const bool paused = state_->mixing.load() || (engine_.user_paused && engine_.user_paused());
    if (paused || park) {
        if (engine_.resume_paused) engine_.resume_paused(snap.resume, state_->clock_track_id.load());
    } else if (engine_.resume_playing) {
        engine_.resume_playing(snap.resume);
    }
}

tl::expected<void, CoreError> OutputSwitch::set_output_device(std::optional<std::string> device) {
    std::lock_guard lock(lock_);
    // Nothing to do when the same device was asked for and, as far as the names are known, is the
    // one open. An output asked for A that opened on B does not match, so choosing A again tries
    // it anew.
    if (slot_ && slot_->requested_device == device &&
        (!device || !slot_->opened_device || slot_->opened_device == device))
        return {};
    if (engine_.reset_flap_limit) engine_.reset_flap_limit();
    const Snapshot snap = take_snapshot();
    const bool exclusive = exclusive_requested.load();

    bool unloaded = false;
    std::optional<OutputHandle> closed;  // the exclusive output released before opening
    // An exclusive device has to be free before it can be opened again. The Unload goes first; if
    // it fails, the output is still untouched in the slot and the method can simply return.
    if (slot_ && slot_->exclusive) {
        if (snap.active && engine_.unload_decoder) {
            if (auto u = engine_.unload_decoder(); !u) return tl::unexpected(channel_closed(u.error()));
            unloaded = true;
        }
        // Moved out instead of dropped, because its device names are needed if the new device
        // fails to open.
        closed = std::move(slot_);
        // Moving from an optional leaves it engaged, so without this reset the later checks would
        // take the slot for occupied.
        slot_.reset();
        closed->close();
    }

    auto opened = engine_.open(device, exclusive, std::nullopt);
    std::optional<CoreError> pending;
    if (!opened) {
        if (!closed) {
            // The old shared output plays on; with none open the slot stays empty,
            // which the interface hears of as after any failed switch.
            if (!slot_) slot_empty();
            return tl::unexpected(opened.error());
        }
        // The device that really opened is preferred to the one requested: if A was asked for and
        // B opened, B is the one to go back to.
        const auto previous = closed->opened_device ? closed->opened_device : closed->requested_device;
        auto back = engine_.open(previous, exclusive, std::nullopt);
        if (!back) {
            log::warn(kRebuildLogTarget, "set_output_device: the previous device did not reopen either",
                      {{"reopen_err", back.error().to_string()}});
            slot_empty();
            if (engine_.spawn_device_loss_recovery) engine_.spawn_device_loss_recovery(closed->requested_device);
            return tl::unexpected(opened.error());
        }
        log::warn(kRebuildLogTarget, "set_output_device: the new device did not open, back on the previous one",
                  {{"err", opened.error().to_string()}});
        // The switch carries on with the previous device, but the error is kept: it stops the pin
        // from moving to the failed device and is returned at the end, after playback has resumed.
        pending = opened.error();
        opened = std::move(back);
    }
    if (auto done = install(std::move(*opened), unloaded, snap.active); !done) return done;
    if (!pending) pinned_ = device;
    exclusive_engaged = slot_->exclusive;
    if (engine_.announce) engine_.announce(*slot_, std::nullopt, exclusive);
    resume(snap, false);
    if (pending) return tl::unexpected(*pending);
    return {};
}

tl::expected<void, CoreError> OutputSwitch::set_exclusive_output(bool enabled) {
    // Exchanged before the lock is taken, so a request that changes nothing returns without
    // waiting for a running switch.
    const bool old = exclusive_requested.exchange(enabled);
    if (old == enabled) return {};
    std::lock_guard lock(lock_);
    const auto target = current_target();
    const Snapshot snap = take_snapshot();
    bool unloaded = false;
    if (slot_ && slot_->exclusive) {
        if (snap.active && engine_.unload_decoder) {
            if (auto u = engine_.unload_decoder(); !u) {
                exclusive_requested = old;
                return tl::unexpected(channel_closed(u.error()));
            }
            unloaded = true;
        }
        slot_->close();
        slot_.reset();
    }
    if (engine_.reset_flap_limit) engine_.reset_flap_limit();
    if (engine_.stamp_rebuild_gate) engine_.stamp_rebuild_gate();
    auto opened = engine_.open(target, enabled, std::nullopt);
    if (!opened) {
        if (engine_.clear_rebuild_gate) engine_.clear_rebuild_gate();
        // What the wish becomes depends on what is left. With the slot empty the new wish stands
        // and recovery is started for the same target; with the old shared output still open the
        // wish goes back to its former value, so it matches what is playing.
        if (!slot_) {
            slot_empty();
            if (engine_.spawn_device_loss_recovery) engine_.spawn_device_loss_recovery(target);
        } else {
            exclusive_requested = old;
        }
        return tl::unexpected(opened.error());
    }
    if (auto done = install(std::move(*opened), unloaded, snap.active); !done) return done;
    exclusive_engaged = slot_->exclusive;
    if (engine_.announce) engine_.announce(*slot_, std::nullopt, enabled);
    resume(snap, false);
    return {};
}

// The target is resolved under the lock, because the pin or the open device may have changed since
// the rebuild was asked for. Abandoning a rebuild that no longer applies counts as success.
tl::expected<void, CoreError> OutputSwitch::force_rebuild_output(const RebuildTarget& target, bool exclusive,
                                                                 bool expected_change) {
    std::lock_guard lock(lock_);
    std::optional<std::string> device;
    const auto pin = (slot_ && slot_->requested_device) ? slot_->requested_device : pinned_;
    switch (target.kind) {
        case RebuildTarget::Kind::Current: device = current_target(); break;
        case RebuildTarget::Kind::Device: device = target.device; break;
        // Leaves `device` empty, which asks for the system default.
        case RebuildTarget::Kind::FollowDefault:
            if (pin) {
                log::debug(kRebuildLogTarget, "default-device follow abandoned: a device was pinned meanwhile",
                           {{"device", *pin}});
                return {};
            }
            break;
        case RebuildTarget::Kind::PinnedReturn:
            if (!pin || (slot_ && slot_->opened_device == pin)) {
                log::debug(kRebuildLogTarget,
                           "pinned-device return abandoned: the pin moved or the stream is already on it");
                return {};
            }
            device = pin;
            break;
    }
    const Snapshot snap = take_snapshot();
    // Copied before the output is closed, to be compared with the new device's name once the
    // rebuild is done.
    const auto old_name = slot_ ? slot_->opened_device : std::nullopt;

    bool unloaded = false;
    std::optional<std::string> previous;
    bool closed_exclusive = false;
    if (slot_ && slot_->exclusive) {
        if (snap.active && engine_.unload_decoder) {
            if (auto u = engine_.unload_decoder(); !u) return tl::unexpected(channel_closed(u.error()));
            unloaded = true;
        }
        previous = slot_->opened_device ? slot_->opened_device : slot_->requested_device;
        closed_exclusive = true;
        slot_->close();
        slot_.reset();
    }

    auto opened = engine_.open(device, exclusive, std::nullopt);
    std::optional<CoreError> pending;
    if (!opened) {
        // Only a pinned return that closed an exclusive output reopens the previous endpoint. A
        // shared output needs no such step, since it is still in the slot; the other kinds report
        // the failure.
        if (target.kind == RebuildTarget::Kind::PinnedReturn && closed_exclusive) {
            auto back = engine_.open(previous, exclusive, std::nullopt);
            if (back) {
                log::warn(kRebuildLogTarget,
                          "force_rebuild_output: the target did not open, back on the previous endpoint",
                          {{"err", opened.error().to_string()}});
                pending = opened.error();
                opened = std::move(back);
            } else {
                log::warn(kRebuildLogTarget, "force_rebuild_output: the previous endpoint did not reopen either",
                          {{"reopen_err", back.error().to_string()}});
            }
        }
        if (!pending) {
            if (!slot_) slot_empty();
            return tl::unexpected(opened.error());
        }
    }
    if (auto done = install(std::move(*opened), unloaded, snap.active); !done) return done;
    exclusive_engaged = slot_->exclusive;
    if (engine_.announce) engine_.announce(*slot_, std::nullopt, exclusive);

    // Parking needs an unexpected change, active playback that is not already held, and two known,
    // different names. Going from "USB DAC" to "Speakers" parks; reopening on "USB DAC" plays on,
    // and so does a rebuild where either name is missing.
    bool park = false;
    const bool held = state_->mixing.load() || (engine_.user_paused && engine_.user_paused());
    if (snap.active && !held && !expected_change && pause_on_device_loss.load() && old_name &&
        slot_->opened_device && *old_name != *slot_->opened_device) {
        log::info(kRebuildLogTarget, "the output device went away and the fallback is another one; parking playback",
                  {{"from", *old_name}, {"to", *slot_->opened_device}});
        if (engine_.send_notice) engine_.send_notice(audio::PlaybackNoticeKind::PausedDeviceLost);
        park = true;
    }
    resume(snap, park);
    if (pending) return tl::unexpected(*pending);
    return {};
}

}  // namespace larkspin::output
