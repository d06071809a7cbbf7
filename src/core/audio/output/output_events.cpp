/*
 * Decides when the engine reopens its output by itself, and on which device. An event without a
 * requested device leads to following the default, one with a requested device to checking whether
 * that pin can be reopened; a device error takes its own path with an in-flight flag and a flap
 * count. These rebuilds all end in force_rebuild_output on the shared OutputSwitch, while the gate
 * and the loss window decide whether an event acts now, is deferred or is dropped.
 */
#include "core/audio/output/output_events.hpp"

#include <algorithm>

#include "core/logging/log.hpp"

namespace larkspin::output {

namespace {

std::string or_unnamed(const std::optional<std::string>& s) { return s ? *s : std::string("<unnamed>"); }

// Ends an armed rebuild however it ends, a throw included: a gate left armed
// would refuse every later automatic rebuild.
struct GateRelease {
    OutputRebuilds& rebuilds;
    ~GateRelease() { rebuilds.release_gate(); }
};

}  // namespace

std::string_view event_name(OutputEvent e) noexcept {
    return e == OutputEvent::DefaultChanged ? "DefaultChanged" : "EndpointArrived";
}

OutputRebuilds::OutputRebuilds(OutputSwitch& output, DeviceQueries devices)
    : output_(output), devices_(std::move(devices)) {}

bool OutputRebuilds::try_arm_rebuild() { return gate_.try_arm(Clock::now()); }
void OutputRebuilds::release_gate() { gate_.release(Clock::now()); }
// Makes the same gate call as release_gate, but ahead of a rebuild instead of after one.
void OutputRebuilds::stamp_gate() { gate_.release(Clock::now()); }
void OutputRebuilds::clear_gate() { gate_.clear(); }
void OutputRebuilds::note_device_loss() { device_loss_at_.note(Clock::now()); }
bool OutputRebuilds::recovering_device_loss() const { return device_loss_at_.recovering(Clock::now()); }

void OutputRebuilds::reset_flap_limit() {
    flap_disabled_ = false;
    flaps_.reset();
}

// Reading this counts no flap; only rebuild_after_device_error does. The user's request stays set
// while the flap limit overrides it.
bool OutputRebuilds::automatic_exclusive() const {
    return output_.exclusive_requested.load() && !flap_disabled_.load();
}

tl::expected<bool, CoreError> OutputRebuilds::handle_output_event(OutputEvent event) {
    const auto id = output_.output_identity();
    const bool exclusive = automatic_exclusive();
    if (!id.requested) {
        // Without a pin, a new endpoint matters only once it becomes the default, which is an
        // event of its own.
        if (event == OutputEvent::EndpointArrived) return false;
        if (recovering_device_loss()) {
            log::debug(kRebuildLogTarget,
                       "default output device changed while a device loss is being recovered; leaving it to the recovery");
            return false;
        }
        const auto def = devices_.default_device_name ? devices_.default_device_name() : std::nullopt;
        // An unknown default is no reason to move, and neither is one already playing: opened "A"
        // with default "A" ends here.
        if (!def || def == id.opened) {
            log::debug(kRebuildLogTarget, "default output device change needs no rebuild",
                       {{"opened", or_unnamed(id.opened)}, {"new_default", def ? *def : std::string("<none>")}});
            return false;
        }
        if (!try_arm_rebuild()) {
            log::debug(kRebuildLogTarget,
                       "default-device follow: a rebuild is already armed or the settle window is open; deferring this "
                       "default change");
            return true;
        }
        log::info(kRebuildLogTarget, "following the system's new default output device",
                  {{"from", or_unnamed(id.opened)}, {"to", *def}, {"exclusive", exclusive}});
        // Created only after arming succeeded, so a refused attempt cannot release a gate that
        // someone else armed.
        const GateRelease released{*this};
        auto rebuilt = output_.force_rebuild_output(RebuildTarget::follow_default(), exclusive, true);
        if (!rebuilt) return tl::unexpected(rebuilt.error());
        return false;
    }

    // From here on a device is pinned. A failure to list or reopen asks for another try by
    // returning true, where the default branch hands its rebuild error to the caller.
    const std::string& pin = *id.requested;
    if (id.opened == pin) return false;
    if (recovering_device_loss()) {
        log::debug(kRebuildLogTarget, "output event while a device loss is being recovered; checking the pin again later",
                   {{"device", pin}});
        return true;
    }
    if (!devices_.list_devices) return true;
    auto listed = devices_.list_devices();
    if (!listed) {
        log::debug(kRebuildLogTarget, "pinned-device check: the output listing failed; deferring",
                   {{"err", listed.error().to_string()}});
        return true;
    }
    // The pin is matched against device names, not identifiers.
    const bool present =
        std::any_of(listed->begin(), listed->end(), [&](const OutputDeviceInfo& d) { return d.name == pin; });
    if (!present) {
        log::debug(kRebuildLogTarget, "output event needs no rebuild for the pinned device",
                   {{"device", pin}, {"opened", or_unnamed(id.opened)}, {"pin_listed", false}});
        return false;
    }
    if (!try_arm_rebuild()) {
        log::debug(kRebuildLogTarget,
                   "pinned-device return: a rebuild is already armed or the settle window is open; deferring");
        return true;
    }
    log::info(kRebuildLogTarget, "the pinned output device is back; reopening it",
              {{"device", pin}, {"from", or_unnamed(id.opened)}, {"exclusive", exclusive}});
    const GateRelease released{*this};
    auto rebuilt = output_.force_rebuild_output(RebuildTarget::pinned_return(), exclusive, true);
    bool again = false;
    if (rebuilt) {
        const auto now = output_.output_identity();
        // Success may still mean another device: with pin "DAC" and "Speakers" opened, the event
        // is tried again. An unknown opened device ends the retries.
        if (now.opened && *now.opened != pin) {
            log::info(kRebuildLogTarget, "the pinned output device did not open yet; trying again shortly",
                      {{"device", pin}, {"landed", *now.opened}});
            again = true;
        }
    } else {
        log::warn(kRebuildLogTarget, "reopening the pinned output device failed",
                  {{"err", rebuilt.error().to_string()}, {"device", pin}});
        again = true;
    }
    return again;
}

tl::expected<void, CoreError> OutputRebuilds::rebuild_after_device_error(const DeviceChoice& device) {
    // The exchange lets one caller through: the first reads false and goes on, a second reads true
    // and returns success without rebuilding.
    if (device_error_rebuild_in_flight_.exchange(true)) {
        log::debug(kRebuildLogTarget, "device-error rebuild already in flight; skipping concurrent trigger");
        release_gate();
        return {};
    }
    // Stays empty for Default, and for Configured when no device was requested; the rebuild then
    // goes to the system default.
    std::optional<std::string> target;
    if (device.kind == DeviceChoice::Kind::Named) target = device.name;
    else if (device.kind == DeviceChoice::Kind::Configured) target = output_.requested_output_device();

    bool exclusive = false;
    if (output_.exclusive_requested.load() && !flap_disabled_.load()) {
        // A flap is counted only when exclusive mode would be used again. The loss that reaches
        // the limit is itself rebuilt in shared mode, and later ones skip the count until
        // reset_flap_limit.
        if (flaps_.count(Clock::now())) {
            flap_disabled_ = true;
            log::warn(kRebuildLogTarget,
                      "Exclusive output disabled for this session after repeated device flaps; staying on shared "
                      "mode. Re-enable it in Settings to retry.");
        } else {
            exclusive = true;
        }
    }
    log::info(kRebuildLogTarget, "rebuilding the output: its device became unavailable",
              {{"device", target ? *target : std::string("<os-default>")}, {"exclusive", exclusive}});
    // The flag is let go even when the rebuild throws, or no later device loss
    // would ever rebuild again; the gate is released after it.
    const GateRelease released{*this};
    struct EndInFlight {
        std::atomic<bool>& in_flight;
        ~EndInFlight() { in_flight = false; }
    } const ended{device_error_rebuild_in_flight_};
    return output_.force_rebuild_output(RebuildTarget::on(target), exclusive, false);
}

tl::expected<void, CoreError> OutputRebuilds::reopen_output() {
    const bool exclusive = automatic_exclusive();
    // The stamp is set before the rebuild and cleared again if that fails, so an error does not
    // leave it standing.
    stamp_gate();
    auto rebuilt = output_.force_rebuild_output(RebuildTarget::current(), exclusive, true);
    if (!rebuilt) clear_gate();
    return rebuilt;
}

}  // namespace larkspin::output
