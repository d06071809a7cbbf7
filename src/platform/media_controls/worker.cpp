/*
 * Connects to the session bus, attaches the control handler, then loops on one thread that alone
 * touches the player. Each round serves the bus, applies what the channel has queued, refreshes
 * the position if due, and sleeps in poll until either descriptor or a timeout wakes it. Whether
 * playback is on lives in the loop as a local, written by the update step and read by the refresh
 * step.
 */
#include "platform/media_controls/worker.hpp"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <variant>

#include "core/base/overloaded.hpp"
#include "core/logging/log.hpp"
#include "platform/media_controls/log_target.hpp"
#include "platform/media_controls/mpris_player.hpp"

namespace larkspin::media_controls {
namespace {

using WorkerClock = std::chrono::steady_clock;

// A refused metadata change leaves the controls showing the previous track; the
// next change tries again.
void apply_metadata(MprisPlayer& player, const MetadataUpdate& update) {
    if (auto set = player.set_metadata(update); !set)
        log::warn(kLogTarget, "media_controls: set_metadata", {{"err", set.error()}});
}

void worker_apply(MprisPlayer& player, const MediaUpdate& update, bool& playing) {
    std::visit(Overloaded{
                   [&](const MetadataUpdate& m) { apply_metadata(player, m); },
                   [&](const PlaybackUpdate& p) {
                       // Set before the player is asked, so a refused update still switches the
                       // position refresh on or off.
                       playing = p.state == 2;
                       if (auto set = player.set_playback(p); !set)
                           log::warn(kLogTarget, "media_controls: set_playback", {{"err", set.error()}});
                   },
                   [&](const PlayerFacts& f) {
                       if (auto set = player.set_facts(f); !set)
                           log::warn(kLogTarget, "media_controls: set_facts", {{"err", set.error()}});
                   },
               },
               update);
}

// Milliseconds poll may sleep: until the refresh is due or the bus needs serving.
int worker_poll_timeout(const MprisPlayer& player, WorkerClock::time_point refresh_due) {
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(refresh_due - WorkerClock::now());
    // Rounded up so poll doesn't wake before the bus is due: with the refresh 250.7 ms away and
    // the bus 40.2 ms, the waits are 250 and 41, and 41 wins.
    if (const auto bus = player.bus_timeout())
        wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(*bus));
    // An overdue refresh gives a negative wait, which poll would take as "sleep without limit"; it
    // becomes 0.
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
}

// Serves the bus and the channel until the senders are gone or the bus fails.
void worker_loop(MprisPlayer& player, UpdateChannel& channel, const WorkerOptions& options) {
    bool playing = false;
    auto refresh_due = WorkerClock::now() + options.refresh_interval;
    for (;;) {
        if (auto served = player.process(); !served) {
            log::warn(kLogTarget, "media_controls: session bus lost", {{"err", served.error()}});
            return;
        }
        const auto updates = channel.take_all();
        for (const auto& update : updates) worker_apply(player, update, playing);
        // Any update, not just a playback one, restarts the interval: at 1000 ms, an update 900 ms
        // in moves the refresh to 1900.
        if (!updates.empty()) refresh_due = WorkerClock::now() + options.refresh_interval;
        if (channel.senders_closed()) return;

        if (WorkerClock::now() >= refresh_due) {
            if (playing && options.playing_position) {
                if (const auto position = options.playing_position()) player.refresh_position(*position);
            }
            // Moved on even when nothing was refreshed; a due time left in the past would make
            // poll return at once, round after round.
            refresh_due = WorkerClock::now() + options.refresh_interval;
        }

        // Rebuilt each round because the player's wanted events may change. The returned events go
        // unread, as the next round serves both sources anyway.
        pollfd fds[2] = {{player.fd(), player.poll_events(), 0}, {channel.wake_fd(), POLLIN, 0}};
        if (::poll(fds, 2, worker_poll_timeout(player, refresh_due)) < 0 && errno != EINTR) {
            log::warn(kLogTarget, "media_controls: session bus lost", {{"err", std::strerror(errno)}});
            return;
        }
    }
}

}  // namespace

void run_thread(const std::shared_ptr<UpdateChannel>& channel, const WorkerOptions& options) {
    auto player = MprisPlayer::connect();
    if (!player) {
        log::warn(kLogTarget, "media_controls: init failed", {{"err", player.error()}, {"thread", kThreadName}});
        // Makes later sends return false instead of filling a queue nobody reads.
        channel->close_receiver();
        return;
    }
    if (auto attached = (*player)->attach(options.on_control); !attached) {
        log::warn(kLogTarget, "media_controls: attach failed", {{"err", attached.error()}, {"thread", kThreadName}});
        channel->close_receiver();
        return;
    }
    log::info(kLogTarget, "media controls on the session bus",
              {{"name", (*player)->bus_name()}, {"thread", kThreadName}});
    worker_loop(**player, *channel, options);
    channel->close_receiver();
}

}  // namespace larkspin::media_controls
