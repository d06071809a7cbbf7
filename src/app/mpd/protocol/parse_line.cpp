#include "app/mpd/protocol/parse_line.hpp"

#include <algorithm>

// The command words and how many arguments each takes come from the command
// table, which the dispatcher runs from as well.
#include "app/mpd/commands/command_table.hpp"
#include "app/mpd/protocol/tokenize.hpp"

namespace larkspin::mpd::protocol {

std::optional<MpdCommand> parse_line(std::string_view line) {
    std::vector<std::string> tokens = tokenize(line);
    if (tokens.empty()) return std::nullopt;
    const std::string& word = tokens.front();
    const commands::CommandRow* row = commands::find_command(word);
    if (row == nullptr) return UnrecognisedCommand{std::move(tokens.front())};
    const std::size_t given = tokens.size() - 1;
    if (given < row->min_args) return BadArgument{word};
    const ArgumentList args(tokens.data() + 1, std::min(given, row->max_args));
    if (auto command = row->parse(args)) return command;
    return BadArgument{word};
}

}  // namespace larkspin::mpd::protocol
