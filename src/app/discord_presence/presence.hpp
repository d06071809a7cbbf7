#pragma once
// Discord shows what plays: one thread, "larkspin-discord-rpc", owns the
// connection to the Discord client; the rest of the program holds the
// `DiscordPresence` handle (managed state) and only queues messages, so nobody
// waits for Discord. While Discord is not running every update that needs the
// connection tries again (no timer), warning once until a connection succeeds.
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "app/preferences/setting_table.hpp"
#include "core/base/let_go_thread.hpp"
#include "core/base/message_channel.hpp"
#include "platform/discord_ipc/activity.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::discord_presence {

inline constexpr const char* kEnabledKey = preferences::setting::discord_rpc.key.data();
inline constexpr std::string_view kLogTarget = "larkspin::discord_presence";

// Player state codes as "player:state" names them.
inline constexpr std::uint8_t kIdle = 0, kLoading = 1, kPlaying = 2, kPaused = 3, kEnded = 4;

struct PresenceTrack {
    std::string title;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::optional<std::string> cover_url;
    std::int64_t duration_ms = 0;  // 0 or less: no duration
    std::int64_t started_at = 0;   // whole seconds since the Unix epoch when position_ms was taken
    std::int64_t position_ms = 0;
};

struct SetEnabled {
    bool enabled;
};
struct ShowTrack {
    PresenceTrack track;
};
struct SetState {
    std::uint8_t code;
    std::uint64_t position_ms;
};
struct Query {
    std::shared_ptr<std::promise<bool>> reply;
};
struct Clear {};
using PresenceMsg = std::variant<SetEnabled, ShowTrack, SetState, Query, Clear>;

// The activity Discord is sent for `track` in state `code`: timestamps only while
// playing a track with a duration.
discord_ipc::Activity activity_for(const PresenceTrack& track, std::uint8_t code);

// Makes a fresh client for each connection attempt.
using ClientFactory = std::function<std::unique_ptr<discord_ipc::PresenceClient>()>;
// The real client with the player's Discord application id.
ClientFactory ipc_client_factory();

// The handle of the presence thread: destroying it closes the channel and lets
// the thread go, which ends by itself once it has handled what was queued (the
// connection is closed without clearing); the destructor waits only a moment
// for that. Senders on any thread; none of them waits, except is_active for the
// thread's answer.
class DiscordPresence {
public:
    DiscordPresence(const DiscordPresence&) = delete;
    DiscordPresence& operator=(const DiscordPresence&) = delete;
    ~DiscordPresence();

    void set_enabled(bool enabled);
    // Stamps started_at with the wall clock now (seconds).
    void show_track(std::string title, std::optional<std::string> artist, std::optional<std::string> album,
                    std::optional<std::string> cover_url, std::int64_t duration_ms, std::int64_t position_ms);
    void set_state(std::uint8_t code, std::uint64_t position_ms);
    void clear();
    // Whether the thread is connected and enabled (it tries to connect first when
    // enabled); false when the thread is gone, or once the program's stop is
    // raised. Blocks for the answer.
    bool is_active();

private:
    friend std::shared_ptr<DiscordPresence> start(bool enabled, ClientFactory clients);
    DiscordPresence() = default;
    void post(PresenceMsg message);

    std::shared_ptr<base::MessageChannel<PresenceMsg>> channel_ =
        std::make_shared<base::MessageChannel<PresenceMsg>>();
    base::LetGoThread thread_;
};

// Starts the thread; nothing when it cannot be started (logged as
// "discord_presence: failed to spawn thread").
std::shared_ptr<DiscordPresence> start(bool enabled, ClientFactory clients = ipc_client_factory());

// On unless the stored value is exactly "false"; no row or a failed read is on.
// Blocking.
bool is_enabled(db::Pool& app_pool);

}  // namespace larkspin::discord_presence
