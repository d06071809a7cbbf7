#pragma once
// The keep-awake worker: one thread, "larkspin-power", owns the request that
// keeps the machine awake while music plays. Four facts reach it as messages;
// after each it works out the hold playback needs and asks the desktop again only
// when that changes.
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/base/let_go_thread.hpp"
#include "core/base/message_channel.hpp"
#include "platform/power/inhibitor.hpp"

namespace larkspin::power {

enum class PowerMsgKind : std::uint8_t { Playing, KeepAwake, DisplayHold, WindowShown };

struct PowerMsg {
    PowerMsgKind kind;
    bool value;
};

inline constexpr std::string_view kLogTarget = "larkspin::power";

// Owns the channel and starts the worker thread; the destructor closes the
// channel and lets the thread go, which releases a hold still in force and ends
// by itself (the destructor waits only a moment for that). Senders on any thread.
class PowerWorker {
public:
    // Starts the thread; when it cannot start, logs "power: worker thread failed
    // to start" and every later send fails quietly.
    explicit PowerWorker(std::unique_ptr<Inhibitor> inhibitor);
    ~PowerWorker();
    PowerWorker(const PowerWorker&) = delete;
    PowerWorker& operator=(const PowerWorker&) = delete;

    // Queues the message; never waits; false when the worker is not running.
    bool send(PowerMsg message);
    // Closes the channel and lets the thread go (it releases a hold in force,
    // then ends); later sends fail quietly. Waits at most a moment. Idempotent.
    void stop();

private:
    std::shared_ptr<base::MessageChannel<PowerMsg>> channel_;
    base::LetGoThread thread_;
};

// The process-wide worker behind the senders below, made (with the desktop's own
// buses) by whichever sender comes first. Each sender returns at once.
void set_playing(bool playing);
void set_keep_awake(bool enabled);
void set_display_hold(bool held);
// Sends only when the value differs from the last one sent (initially shown).
void set_window_shown(bool shown);
// The body of the command that holds the display: false when the message could
// not be handed to the worker.
bool hold_display(bool held);
// The orderly exit ends the process-wide worker (when it was ever made).
void stop_worker();

}  // namespace larkspin::power
