// The password gate, then the refusals of what the parser could not read, then
// the command's row. The rows that need the application's state and engine get
// them here, which start-up registers before any server runs.
#include "app/mpd/commands/execute.hpp"

#include <variant>

#include "app/mpd/commands/authorisation.hpp"
#include "app/mpd/commands/command_scope.hpp"
#include "app/mpd/commands/command_table.hpp"
#include "app/player_actions/context.hpp"

namespace larkspin::mpd::commands {

connection::CommandAnswer execute(const protocol::MpdCommand& command, const MpdContext& context, bool& authorised,
                                  connection::AnswerWriter& out) {
    if (auto refused = refusal_before_password(command, authorised)) return tl::make_unexpected(std::move(*refused));
    if (const auto* bad = std::get_if<protocol::BadArgument>(&command))
        return tl::make_unexpected(invalid_argument(bad->command));
    if (const auto* unknown = std::get_if<protocol::UnrecognisedCommand>(&command))
        return tl::make_unexpected(unknown_command(unknown->command));
    const CommandRow& row = *command_row(command);
    CommandCall call{context, authorised, out};
    if (!row.needs_player) return row.run(command, call);
    const auto services = player_services(context.app);
    if (!services) return tl::make_unexpected(failed_with(row.name, player_actions::not_set_up()));
    const CommandScope scope{context, *services->state, *services->engine};
    call.scope = &scope;
    return row.run(command, call);
}

}  // namespace larkspin::mpd::commands
