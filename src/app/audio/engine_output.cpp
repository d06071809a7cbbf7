/*
 * Builds the audio output and wires it to the engine through a table of callbacks. start_output
 * creates the slot with the callbacks from switch_engine_for, builds the rebuilds over that slot,
 * then opens the first output and starts the device follower. The callbacks and the follower hold
 * the engine and the rebuilds only weakly, so they learn from a failed lock that one has gone
 * instead of keeping it alive. Closing goes the other way round: the background tasks end before
 * the slot they act on is closed.
 */
#include "app/audio/engine_output.hpp"

#include <utility>

#include "core/audio/engine/engine.hpp"
#include "core/audio/engine/player_events.hpp"
#include "core/audio/output/position.hpp"
#include "core/logging/log.hpp"

namespace larkspin::audio {
namespace {

// The rebuilds act on the slot by reference, so they own it, and it goes with
// their last holder. Both live in one block: the slot's own switches hold a weak
// reference to the rebuilds, and a deleter owning the slot would live as long as
// that reference (deleters go with the control block), keeping the slot alive
// through itself.
struct SlotRebuilds {
    // Takes the slot through the member, since `s` is already moved from. This relies on `slot`
    // being declared before `rebuilds`, an order that also destroys the rebuilds before the slot
    // they refer to.
    SlotRebuilds(std::shared_ptr<output::OutputSwitch> s, output::DeviceQueries devices)
        : slot(std::move(s)), rebuilds(*slot, std::move(devices)) {}
    std::shared_ptr<output::OutputSwitch> slot;
    output::OutputRebuilds rebuilds;
};

}  // namespace

void EngineOutput::stop_tasks() {
    // The orderly exit calls this on its own before the analytics flush and again through close,
    // so the group is asked to stop twice.
    if (tasks) tasks->stop_and_join();
}

void EngineOutput::close() {
    stop_tasks();
    rebuilds.reset();
    watcher.reset();
    if (slot) slot->close();
}

output::SwitchEngine switch_engine_for(const std::shared_ptr<AudioEngine>& engine, output::OutputBackends backends,
                                       output::recovery::EventEmitter emit,
                                       std::shared_ptr<std::weak_ptr<output::OutputRebuilds>> rebuilds,
                                       output::recovery::TaskGroup tasks, PausedPointSaver save_paused) {
    // Weak, so that the slot, which is given these callbacks, does not keep the engine alive. The
    // playback state is shared outright and stays usable after the engine has gone.
    const std::weak_ptr<AudioEngine> weak = engine;
    auto state = engine->state_handle();
    output::SwitchEngine e;
    // The cell is read at each open and not when the callback is made, because it is still empty
    // at that moment.
    e.open = [state, backends = std::move(backends), emit, rebuilds, tasks](
                 std::optional<std::string> device, bool exclusive, const std::optional<output::StreamFormat>& format) {
        return output::open(state, backends, std::move(device), exclusive, format,
                            output::recovery::output_hooks(emit, *rebuilds, tasks));
    };
    e.unload_decoder = [weak]() -> tl::expected<void, std::string> {
        const auto en = weak.lock();
        if (!en) return tl::unexpected(std::string("sending on a disconnected channel"));
        if (auto u = en->unload_decoder(); !u) return tl::unexpected(std::string(u.error()));
        return {};
    };
    e.swap_producer = [weak](RingProducer producer) -> tl::expected<void, std::string> {
        const auto en = weak.lock();
        if (!en) return tl::unexpected(std::string("sending on a disconnected channel"));
        // Before a decoder runs, the producer waits in the engine for it.
        if (!en->decoder_running()) {
            en->hold_producer(std::move(producer));
            return {};
        }
        if (auto sent = en->send_direct(AudioCmd::SwapProducer{std::move(producer)}); !sent)
            return tl::unexpected(std::string(sent.error()));
        return {};
    };
    e.announce = [weak](const output::OutputHandle& opened, const std::optional<output::StreamFormat>& asked,
                        bool exclusive_requested) {
        const auto en = weak.lock();
        if (!en) return;
        // Without a requested format the rate is empty and DoP counts as not asked for. The first
        // three arguments say what was requested, the OutputFacts what the opened output really
        // gave.
        const auto rate = asked ? std::optional<std::uint32_t>(asked->rate) : std::nullopt;
        en->announce_output_mode(rate, asked && asked->dop, exclusive_requested,
                                 OutputFacts{opened.exclusive, opened.dop});
    };
    // No opened output is at hand here, so rate and facts stay empty and only the stored wish for
    // exclusive mode is passed on.
    e.mode_changed = [weak] {
        if (const auto en = weak.lock())
            en->announce_output_mode(std::nullopt, false, en->exclusive_requested.load(), std::nullopt);
    };
    e.resume_playing = [weak](const std::optional<output::ResumeSnapshot>& snap) {
        const auto en = weak.lock();
        if (!en) return;
        // Straight on the channel: a closed one means no decoder runs to resume on.
        if (auto cmd = output::resume_playing(en->state(), en->resume_records(), snap))
            (void)en->send_direct(std::move(*cmd));
    };
    e.resume_paused = [weak, emit, save_paused](const std::optional<output::ResumeSnapshot>& snap,
                                                 std::int64_t track_id) {
        const auto en = weak.lock();
        if (!en) return;
        // Worked out before the state turns Idle below, so it still sees the state that playback
        // left behind.
        const auto point = output::resume_paused(en->state(), en->resume_records(), snap, track_id);
        if (point && save_paused) save_paused(*point);
        // The player reports idle; the parked load waits for the user.
        en->state().set_player_state(PlayerState::Idle, std::chrono::steady_clock::now());
        // An id of zero or less means no track: 42 is sent as 42, while 0 leaves the event without
        // an id.
        if (emit)
            emit(kPlayerStateEvent,
                 player_event_json(PlayerStateEvent{
                     PlayerState::Idle, track_id > 0 ? std::optional<std::int64_t>(track_id) : std::nullopt}));
    };
    e.send_notice = [weak](PlaybackNoticeKind kind) {
        if (const auto en = weak.lock()) en->send_notice(kind);
    };
    // An engine that has gone counts as not paused by the user.
    e.user_paused = [weak] {
        const auto en = weak.lock();
        return en && en->user_paused();
    };
    e.current_intent = [state] { return state->current_intent(); };
    e.spawn_device_loss_recovery = [rebuilds, tasks](std::optional<std::string> device) {
        output::recovery::spawn_device_loss_recovery(tasks, *rebuilds, output::DeviceChoice::from(device));
    };
    // Does nothing while the cell is empty or once the rebuilds are dropped; the two gate
    // callbacks below behave the same.
    e.reset_flap_limit = [rebuilds] {
        if (const auto r = rebuilds->lock()) r->reset_flap_limit();
    };
    e.stamp_rebuild_gate = [rebuilds] {
        if (const auto r = rebuilds->lock()) r->stamp_gate();
    };
    e.clear_rebuild_gate = [rebuilds] {
        if (const auto r = rebuilds->lock()) r->clear_gate();
    };
    return e;
}

EngineOutput start_output(const std::shared_ptr<AudioEngine>& engine, output::OutputBackends backends,
                          output::DeviceQueries devices, output::recovery::EventEmitter emit, OutputChoice choice,
                          DefaultDeviceFollower follow_default, PausedPointSaver save_paused) {
    // The callbacks need a way to the rebuilds before these exist, so both sides share this cell.
    // It must be filled before open_initial, whose open callback passes its content on to the
    // output hooks.
    auto cell = std::make_shared<std::weak_ptr<output::OutputRebuilds>>();
    // Set before the slot exists, because mode_changed reads the flag back when it announces.
    engine->exclusive_requested.store(choice.exclusive);
    EngineOutput out;
    out.slot = std::make_shared<output::OutputSwitch>(
        engine->state_handle(),
        switch_engine_for(engine, std::move(backends), emit, cell, out.tasks, std::move(save_paused)),
        choice.preferred_device, engine->output_flags());
    // A recovery task that still holds the rebuilds keeps the slot they act on.
    const auto both = std::make_shared<SlotRebuilds>(out.slot, std::move(devices));
    // An aliasing pointer: it points at the rebuilds but counts references on the whole block, so
    // locking a weak pointer made from it keeps the slot alive as well.
    out.rebuilds = std::shared_ptr<output::OutputRebuilds>(both, &both->rebuilds);
    *cell = out.rebuilds;

    if (auto opened = out.slot->open_initial(); !opened)
        log::warn(AudioEngine::kLogTarget, "failed to open audio output at startup", {{"err", opened.error().to_string()}});
    // Started last, since an event may arrive on the follower's thread as soon as it runs. The
    // callback holds the rebuilds weakly, so close can drop them while the watcher still exists.
    if (follow_default) {
        std::weak_ptr<output::OutputRebuilds> weak = out.rebuilds;
        out.watcher = follow_default([weak, tasks = output::recovery::TaskGroup(out.tasks)](output::OutputEvent event) {
            output::recovery::spawn_output_event_follow(tasks, weak, event);
        });
    }
    return out;
}

}  // namespace larkspin::audio
