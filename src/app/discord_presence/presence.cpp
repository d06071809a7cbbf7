/*
 * Handles queued presence messages one at a time on a single thread, so the connection, the
 * current track and the last state need no lock. Handle methods only post to the channel;
 * is_active also sends a promise and waits for its answer. Track and state are recorded even while
 * presence is disabled, which lets a later enable show what is current. Connecting happens on
 * demand inside a handler, and a failed send drops the connection so that a later message can open
 * a new one.
 */
#include "app/discord_presence/presence.hpp"

#include <exception>
#include <stop_token>

#include "app/preferences/app_settings.hpp"
#include "app/preferences/setting_read.hpp"
#include "core/base/clock.hpp"
#include "core/base/overloaded.hpp"
#include "core/base/program_stop.hpp"
#include "core/logging/log.hpp"
#include "platform/discord_ipc/ipc_client.hpp"

namespace larkspin::discord_presence {
namespace {

constexpr const char* kThreadName = "larkspin-discord-rpc";
// The Discord application registered for the player.
constexpr const char* kApplicationId = "1187421976352718848";

// A clock before the epoch counts as 0, so the result is never negative.
std::int64_t wall_seconds_now() {
    const std::int64_t ms = clock::now_ms();
    return ms < 0 ? 0 : ms / 1000;
}

// Answers an is_active question once: the thread and the exit both may, and
// whichever comes second finds it answered.
void settle_reply(std::promise<bool>& reply, bool active) {
    // A second set_value on the same promise throws std::future_error, and swallowing it makes the
    // first answer stand.
    try {
        reply.set_value(active);
    } catch (const std::future_error&) {
    }
}

// Everything the presence thread owns.
class PresenceThread {
public:
    PresenceThread(bool enabled, ClientFactory clients) : enabled_(enabled), clients_(std::move(clients)) {}

    void handle(PresenceMsg& message) {
        std::visit(Overloaded{
                       [this](SetEnabled& m) { on_set_enabled(m.enabled); },
                       [this](ShowTrack& m) { on_track(std::move(m.track)); },
                       [this](SetState& m) { on_state(m.code, m.position_ms); },
                       [this](Query& m) {
                           if (enabled_) ensure_connected();
                           settle_reply(*m.reply, enabled_ && connection_ != nullptr);
                       },
                       [this](Clear&) {
                           // Forgetting the track, unlike an idle or ended state, means that later
                           // state changes or a re-enable show nothing until the next ShowTrack.
                           current_.reset();
                           if (enabled_) clear_activity();
                       },
                   },
                   message);
    }

private:
    void on_set_enabled(bool enabled) {
        enabled_ = enabled;
        if (enabled) {
            // Without a track there is nothing to show, so enabling alone opens no connection.
            if (!current_) return;
            ensure_connected();
            apply_activity(*current_, last_state_);
            return;
        }
        if (!connection_) return;
        (void)connection_->clear_activity();
        (void)connection_->close();
        log::info(kLogTarget, "discord_presence: disconnected");
        connection_.reset();
    }

    void on_track(PresenceTrack track) {
        // Stored before the enabled test, so that on_set_enabled finds it later.
        current_ = std::move(track);
        if (!enabled_) return;
        ensure_connected();
        // Uses the last reported state: before any SetState that is idle, so the activity carries
        // no timestamps until playing is reported.
        apply_activity(*current_, last_state_);
    }

    void on_state(std::uint8_t code, std::uint64_t position_ms) {
        // Recorded before the early returns, since on_track and on_set_enabled reuse it even when
        // this message sends nothing.
        last_state_ = code;
        // The track is kept, so a later playing state shows it again.
        if (code == kIdle || code == kEnded) {
            if (enabled_) clear_activity();
            return;
        }
        if (code == kLoading || !current_) return;
        // The time and the position must change together, as activity_for subtracts one from the
        // other: position 45000 stamped at second 2000 gives a start of 1955.
        current_->started_at = wall_seconds_now();
        // The unsigned position is capped before the cast; a larger value would turn negative.
        current_->position_ms = static_cast<std::int64_t>(std::min<std::uint64_t>(position_ms, INT64_MAX));
        if (!enabled_) return;
        ensure_connected();
        apply_activity(*current_, code);
    }

    // Failure is not returned: connection_ stays null, and the callers or apply_activity test for
    // that. An existing connection is kept without probing it, so a dead one is noticed only when
    // a send fails.
    void ensure_connected() {
        if (connection_) return;
        auto client = clients_();
        if (auto connected = client->connect(); !connected) {
            if (warned_) {
                log::debug(kLogTarget, "discord_presence: IPC connect failed again", {{"err", connected.error()}});
            } else {
                log::warn(kLogTarget, "discord_presence: IPC connect failed (Discord not running?), retrying quietly",
                          {{"err", connected.error()}});
                warned_ = true;
            }
            return;
        }
        // Assigned only after connect succeeded, so a non-null connection_ is one that was opened.
        connection_ = std::move(client);
        log::info(kLogTarget, "discord_presence: connected");
        warned_ = false;
    }

    // The activity that failed is not sent again; the next update that calls ensure_connected
    // opens a new connection and sends its own.
    void apply_activity(const PresenceTrack& track, std::uint8_t code) {
        if (!connection_) return;
        if (auto set = connection_->set_activity(activity_for(track, code)); !set) {
            log::warn(kLogTarget, "discord_presence: set_activity failed", {{"err", set.error()}});
            (void)connection_->close();
            connection_.reset();
        }
    }

    // Does not connect first, because without a connection there is nothing of ours to clear.
    void clear_activity() {
        if (!connection_) return;
        if (auto cleared = connection_->clear_activity(); !cleared) {
            log::warn(kLogTarget, "discord_presence: clear_activity failed", {{"err", cleared.error()}});
            connection_.reset();
        }
    }

    bool enabled_;
    ClientFactory clients_;
    std::unique_ptr<discord_ipc::PresenceClient> connection_;
    // True from the first failed connect until one succeeds; it lowers repeated failures to debug
    // level.
    bool warned_ = false;
    std::uint8_t last_state_ = kIdle;
    // The track to show, empty before the first ShowTrack and after Clear.
    std::optional<PresenceTrack> current_;
};

}  // namespace

ClientFactory ipc_client_factory() {
    return [] { return std::make_unique<discord_ipc::IpcClient>(kApplicationId); };
}

// Returns null when the thread cannot start, so callers must test the handle. Plain `new` is used
// because the constructor is private and std::make_shared could not reach it.
std::shared_ptr<DiscordPresence> start(bool enabled, ClientFactory clients) {
    std::shared_ptr<DiscordPresence> presence(new DiscordPresence());
    try {
        // The thread shares only the channel with the handle, and owns the rest.
        presence->thread_ = base::LetGoThread(
            kThreadName, [channel = presence->channel_, enabled, clients = std::move(clients)]() mutable {
                // Built inside the thread, so the client connection is created, used and destroyed
                // there. The loop ends when receive yields no message.
                PresenceThread body(enabled, std::move(clients));
                while (auto message = channel->receive()) body.handle(*message);
            });
    } catch (const std::exception& e) {
        log::warn(kLogTarget, "discord_presence: failed to spawn thread", {{"err", std::string(e.what())}});
        return nullptr;
    }
    return presence;
}

DiscordPresence::~DiscordPresence() {
    // The thread sees every sender gone and ends by itself; a Discord that has
    // stopped answering must not hold up whoever drops the last handle (the exit).
    channel_->close();
    thread_.let_go();
}

// The result of the send is dropped, so callers do not learn whether the message was queued.
void DiscordPresence::post(PresenceMsg message) { (void)channel_->send(std::move(message)); }

void DiscordPresence::set_enabled(bool enabled) { post(SetEnabled{enabled}); }

void DiscordPresence::show_track(std::string title, std::optional<std::string> artist,
                                 std::optional<std::string> album, std::optional<std::string> cover_url,
                                 std::int64_t duration_ms, std::int64_t position_ms) {
    post(ShowTrack{PresenceTrack{std::move(title), std::move(artist), std::move(album), std::move(cover_url),
                                 duration_ms, wall_seconds_now(), position_ms}});
}

void DiscordPresence::set_state(std::uint8_t code, std::uint64_t position_ms) { post(SetState{code, position_ms}); }

void DiscordPresence::clear() { post(Clear{}); }

bool DiscordPresence::is_active() {
    // Shared because the queued message and the stop callback below each hold the promise.
    auto reply = std::make_shared<std::promise<bool>>();
    // The future must be taken before `reply` is moved into the message.
    auto answer = reply->get_future();
    // The exit does not wait for the thread's answer (it may be waiting on
    // Discord): the question counts as unanswered.
    const std::stop_callback on_exit(base::program_stop_token(), [reply] { settle_reply(*reply, false); });
    // If the stop was already raised, the callback ran during its construction and the answer is
    // false whatever the thread does.
    post(Query{std::move(reply)});
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return false;  // the thread dropped the question or has ended
    }
}

bool is_enabled(db::Pool& app_pool) {
    // A failed read is on, like a missing row.
    return preferences::read_switch(app_pool, preferences::setting::discord_rpc);
}

}  // namespace larkspin::discord_presence
