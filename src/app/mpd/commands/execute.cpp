// One branch per command. The stateless answers and the refusals come first; every
// other branch needs the application's state and engine, which start-up registers
// before any server runs.
#include "app/mpd/commands/execute.hpp"

#include <array>
#include <string>
#include <variant>

#include "app/mpd/commands/authorisation.hpp"
#include "app/mpd/commands/command_scope.hpp"
#include "app/mpd/commands/informational.hpp"
#include "app/mpd/commands/options.hpp"
#include "app/mpd/commands/playback.hpp"
#include "app/mpd/commands/queue_edits.hpp"
#include "app/mpd/commands/queue_reads.hpp"
#include "app/mpd/commands/stats.hpp"
#include "app/mpd/commands/status.hpp"
#include "app/mpd/commands/volume.hpp"
#include "app/player_actions/context.hpp"
#include "core/base/overloaded.hpp"

namespace larkspin::mpd::commands {
namespace {

// The answers that need neither the profile nor the player; none for the rest.
std::optional<CommandAnswer> execute_stateless(const protocol::MpdCommand& command, const MpdContext& context,
                                               bool& authorised) {
    using namespace protocol;
    const auto nothing = [](const auto&) -> std::optional<CommandAnswer> { return CommandAnswer(Pairs{}); };
    return std::visit(
        Overloaded{
            [&](const Ping& c) { return nothing(c); },
            [&](const Close& c) { return nothing(c); },
            [&](const NotCommands& c) { return nothing(c); },
            [&](const UrlHandlers& c) { return nothing(c); },
            [&](const Decoders& c) { return nothing(c); },
            [&](const NoIdle& c) { return nothing(c); },
            [&](const Password& c) -> std::optional<CommandAnswer> {
                return password(c, context.config.password, authorised);
            },
            [](const Commands&) -> std::optional<CommandAnswer> { return CommandAnswer(command_list()); },
            [](const TagTypes&) -> std::optional<CommandAnswer> { return CommandAnswer(tag_types()); },
            [&](const Outputs&) -> std::optional<CommandAnswer> { return CommandAnswer(outputs(context.app)); },
            [](const Consume& c) -> std::optional<CommandAnswer> { return consume(c); },
            [](const Idle&) -> std::optional<CommandAnswer> { return tl::make_unexpected(idle_in_list()); },
            [](const BadArgument& c) -> std::optional<CommandAnswer> {
                return tl::make_unexpected(invalid_argument(c.command));
            },
            [](const UnrecognisedCommand& c) -> std::optional<CommandAnswer> {
                return tl::make_unexpected(unknown_command(c.command));
            },
            [](const auto&) -> std::optional<CommandAnswer> { return std::nullopt; },
        },
        command);
}

CommandAnswer execute_with_player(const protocol::MpdCommand& command, const CommandScope& scope, AnswerWriter& out) {
    using namespace protocol;
    const auto answered = [](Pairs pairs) { return CommandAnswer(std::move(pairs)); };
    return std::visit(
        Overloaded{
            [&](const Status&) { return cmd_status(scope); },
            [&](const CurrentSong&) { return answered(current_song(scope)); },
            [&](const Stats&) { return answered(stats(scope.state)); },
            [&](const PlaylistInfo& c) { return playlist_info(scope, c, out); },
            [&](const PlaylistId& c) { return playlist_id(scope, c, out); },
            [&](const Play& c) { return play(scope, c); },
            [&](const PlayId& c) { return play_id(scope, c); },
            [&](const Pause& c) { return answered(pause(scope, c)); },
            [&](const Stop&) { return answered(stop(scope)); },
            [&](const Next&) { return answered(next(scope)); },
            [&](const Previous&) { return answered(previous(scope)); },
            [&](const Seek& c) { return seek(scope, c); },
            [&](const SeekId& c) { return seek_id(scope, c); },
            [&](const SeekCur& c) { return answered(seek_current(scope, c)); },
            [&](const SetVol& c) { return answered(set_volume(scope, c)); },
            [&](const GetVol&) { return answered(get_volume(scope)); },
            [&](const Volume& c) { return answered(change_volume(scope, c)); },
            [&](const Clear&) { return clear(scope); },
            [&](const Delete& c) { return delete_range(scope, c); },
            [&](const DeleteId& c) { return delete_id(scope, c); },
            [&](const Move& c) { return move(scope, c); },
            [&](const MoveId& c) { return move_id(scope, c); },
            [&](const Shuffle&) { return shuffle(scope); },
            [&](const Random& c) { return random(scope, c); },
            [&](const Repeat& c) { return repeat(scope, c); },
            [&](const Single& c) { return single(scope, c); },
            // Answered by execute_stateless.
            [](const auto&) { return CommandAnswer(Pairs{}); },
        },
        command);
}

// The name a refusal carries when the player is missing.
std::string execute_command_word(const protocol::MpdCommand& command) {
    static constexpr std::array<std::string_view, 38> kWords = {
        "ping",   "close",   "password", "commands", "notcommands", "tagtypes", "urlhandlers", "decoders",
        "outputs", "status", "currentsong", "stats", "playlistinfo", "playlistid", "play", "playid",
        "pause",  "stop",    "next",     "previous", "seek",        "seekid",   "seekcur",     "setvol",
        "getvol", "volume",  "clear",    "delete",   "deleteid",    "move",     "moveid",      "shuffle",
        "random", "repeat",  "single",   "consume",  "idle",        "noidle"};
    static_assert(std::variant_size_v<protocol::MpdCommand> == kWords.size() + 2, "one word per runnable command");
    const std::size_t index = command.index();
    return index < kWords.size() ? std::string(kWords[index]) : std::string();
}

}  // namespace

connection::CommandAnswer execute(const protocol::MpdCommand& command, const MpdContext& context, bool& authorised,
                                  connection::AnswerWriter& out) {
    if (auto refused = refusal_before_password(command, authorised)) return tl::make_unexpected(std::move(*refused));
    if (auto answer = execute_stateless(command, context, authorised)) return std::move(*answer);
    const auto services = player_services(context.app);
    if (!services) return tl::make_unexpected(failed_with(execute_command_word(command), player_actions::not_set_up()));
    const CommandScope scope{context, *services->state, *services->engine};
    return execute_with_player(command, scope, out);
}

}  // namespace larkspin::mpd::commands
