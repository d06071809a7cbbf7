#pragma once
// The MPD command set: one row per command, sorted by its word, giving who may
// run it, how many arguments it takes, the reader of those arguments and its
// handler. The parser finds a word's row here, the dispatcher runs the row's
// handler, the password gate reads its permission and "commands" lists the
// words. Adding a command is its typed alternative in MpdCommand, its row and its
// handler. The table is fixed at build time; every reader may use it from any
// thread.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include "app/mpd/connection/connection_state.hpp"
#include "app/mpd/mpd_context.hpp"
#include "app/mpd/protocol/command.hpp"
#include "app/mpd/protocol/command_arguments.hpp"

namespace larkspin::mpd::commands {

struct CommandScope;

enum class Permission : std::uint8_t {
    Anyone,      // before the password too
    Authorised,  // once the connection is authorised
};

// What a handler gets besides its typed command. One call serves one command.
struct CommandCall {
    const MpdContext& context;
    bool& authorised;
    connection::AnswerWriter& out;
    // Set for the rows that need the player, and only for them.
    const CommandScope* scope = nullptr;
};

inline constexpr std::size_t kAnyArgumentCount = std::numeric_limits<std::size_t>::max();

struct CommandRow {
    std::string_view name;
    Permission permission = Permission::Authorised;
    // Fewer arguments refuse the command; those past the most are ignored.
    std::size_t min_args = 0;
    std::size_t max_args = 0;
    // The MpdCommand alternative the reader makes.
    std::size_t alternative = 0;
    protocol::ParsedCommand (*parse)(protocol::ArgumentList args) = nullptr;
    // The handler runs only once the application's state and engine are
    // registered; without them the dispatcher refuses the command in their stead.
    bool needs_player = false;
    connection::CommandAnswer (*run)(const protocol::MpdCommand& command, const CommandCall& call) = nullptr;
};

// Every row, in the order of the names.
std::span<const CommandRow> command_table();
// The row of a command word (same bytes, case matters); null for any other word.
const CommandRow* find_command(std::string_view name);
// The row that made the command; null for BadArgument and UnrecognisedCommand.
const CommandRow* command_row(const protocol::MpdCommand& command);

}  // namespace larkspin::mpd::commands
