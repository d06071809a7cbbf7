#pragma once
// What the command branches share: the application's state and engine as the
// server context reaches them, the refusals (from ack_error.hpp), and the change
// announcements that wake idle clients.
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/base/error.hpp"
#include "app/mpd/ack_error.hpp"
#include "app/mpd/connection/connection_state.hpp"
#include "app/mpd/mpd_context.hpp"
#include "app/mpd/response_lines.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::audio {
class AudioEngine;
}

namespace larkspin::mpd::commands {

using connection::AnswerWriter;
using connection::CommandAnswer;
using Pairs = std::vector<ResponsePair>;

// The branches that read or drive the player get these with the context. Both
// live as long as the server run; one scope serves one command.
struct CommandScope {
    const MpdContext& context;
    AppState& state;
    audio::AudioEngine& engine;

    const framework::AppHandle& app() const { return context.app; }
};

// The managed state and engine; none until start-up has registered both.
struct PlayerServices {
    std::shared_ptr<AppState> state;
    std::shared_ptr<audio::AudioEngine> engine;
};
std::optional<PlayerServices> player_services(const framework::AppHandle& app);

// Announcements; a send never waits and nobody listening is fine.
void announce_player(const MpdContext& context);
void announce_mixer(const MpdContext& context);
void announce_options(const MpdContext& context);
// Raises the queue version before the send, so a woken client reads the new one.
void announce_queue(const MpdContext& context);

// After a successful queue edit, with the action lock and the profile lease given
// back: the interface hears of the change, the next track is planned again, and
// idle clients are told.
void queue_edited(const MpdContext& context);

}  // namespace larkspin::mpd::commands
