#include "platform/power/worker.hpp"

#include <atomic>
#include <exception>
#include <optional>

#include "core/logging/log.hpp"

namespace larkspin::power {
namespace {

constexpr const char* kThreadName = "larkspin-power";

void store_fact(PowerFacts& facts, const PowerMsg& message) {
    switch (message.kind) {
        case PowerMsgKind::Playing: facts.playing = message.value; break;
        case PowerMsgKind::KeepAwake: facts.keep_awake = message.value; break;
        case PowerMsgKind::DisplayHold: facts.display_held = message.value; break;
        case PowerMsgKind::WindowShown: facts.window_shown = message.value; break;
    }
}

// The worker's own state: what it was told, what it holds, whether a refusal
// has been reported as a warning already.
class HoldKeeper {
public:
    explicit HoldKeeper(Inhibitor& inhibitor) : inhibitor_(inhibitor) {}

    void handle(const PowerMsg& message) {
        store_fact(facts_, message);
        const auto wanted = wanted_hold(facts_);
        if (wanted == in_force_) return;
        if (in_force_) release();
        if (wanted) apply(*wanted);
    }

    void finish() {
        if (in_force_) inhibitor_.release();
    }

private:
    void release() {
        inhibitor_.release();
        log::debug(kLogTarget, "power: inhibitor released");
        in_force_.reset();
    }

    void apply(SleepHold hold) {
        auto applied = inhibitor_.apply(hold);
        if (!applied) {
            // Nothing is held, so the next message that still wants a hold tries again.
            if (!warned_) {
                log::warn(kLogTarget, "power: could not inhibit sleep", {{"err", applied.error()}});
                warned_ = true;
            } else {
                log::debug(kLogTarget, "power: could not inhibit sleep", {{"err", applied.error()}});
            }
            return;
        }
        in_force_ = hold;
        log::debug(kLogTarget, "power: sleep inhibited while playing",
                   {{"hold", sleep_hold_name(hold)}, {"inhibitor", *applied}});
    }

    Inhibitor& inhibitor_;
    PowerFacts facts_;
    std::optional<SleepHold> in_force_;
    bool warned_ = false;
};

void run_worker(base::MessageChannel<PowerMsg>& channel, Inhibitor& inhibitor) {
    HoldKeeper keeper(inhibitor);
    while (auto message = channel.receive()) keeper.handle(*message);
    keeper.finish();
}

std::atomic<bool> process_worker_made{false};

PowerWorker& process_worker() {
    static PowerWorker worker(std::make_unique<BusInhibitor>(InhibitBuses{}));
    process_worker_made = true;
    return worker;
}

std::atomic<bool> last_window_shown{true};

}  // namespace

PowerWorker::PowerWorker(std::unique_ptr<Inhibitor> inhibitor)
    : channel_(std::make_shared<base::MessageChannel<PowerMsg>>()) {
    try {
        // The thread shares only the channel with the worker's owner and owns the
        // inhibitor, so it may end after the owner is gone.
        thread_ = base::LetGoThread(kThreadName, [channel = channel_, inhibitor = std::shared_ptr<Inhibitor>(
                                                                           std::move(inhibitor))] {
            run_worker(*channel, *inhibitor);
        });
    } catch (const std::exception& e) {
        log::warn(kLogTarget, "power: worker thread failed to start", {{"err", std::string(e.what())}});
        channel_->close();
    }
}

PowerWorker::~PowerWorker() { stop(); }

void PowerWorker::stop() {
    // Every sender is gone: the thread gives back a hold in force and ends by
    // itself; a desktop slow to take the release back must not hold up the exit.
    channel_->close();
    thread_.let_go();
}

bool PowerWorker::send(PowerMsg message) { return channel_->send(message); }

void set_playing(bool playing) { process_worker().send({PowerMsgKind::Playing, playing}); }
void set_keep_awake(bool enabled) { process_worker().send({PowerMsgKind::KeepAwake, enabled}); }
void set_display_hold(bool held) { process_worker().send({PowerMsgKind::DisplayHold, held}); }
bool hold_display(bool held) { return process_worker().send({PowerMsgKind::DisplayHold, held}); }

void stop_worker() {
    if (process_worker_made) process_worker().stop();
}

void set_window_shown(bool shown) {
    if (last_window_shown.exchange(shown) != shown) process_worker().send({PowerMsgKind::WindowShown, shown});
}

}  // namespace larkspin::power
