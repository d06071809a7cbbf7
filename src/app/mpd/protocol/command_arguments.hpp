#pragma once
// The argument readers of the MPD commands, one per command that takes arguments.
// The command table gives each its command word and how many arguments it gets:
// never fewer than its row's least, never more than its row's most (the rest of
// the line is ignored before the reader sees it). Each gives the typed command,
// or nothing when an argument cannot be used. Pure.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/mpd/protocol/argument_numbers.hpp"
#include "app/mpd/protocol/command.hpp"

namespace larkspin::mpd::protocol {

using ArgumentList = std::span<const std::string>;
using ParsedCommand = std::optional<MpdCommand>;

// Exactly "1" (true) or "0" (false).
std::optional<bool> parse_flag_argument(std::string_view text);

template <class Command>
ParsedCommand parse_no_arguments(ArgumentList) {
    return Command{};
}

// One required "0" or "1".
template <class Command>
ParsedCommand parse_flag_command(ArgumentList args) {
    const auto on = parse_flag_argument(args[0]);
    return on ? ParsedCommand(Command{*on}) : std::nullopt;
}

// Up to one argument each.
ParsedCommand parse_password(ArgumentList args);
ParsedCommand parse_playlist_info(ArgumentList args);
ParsedCommand parse_playlist_id(ArgumentList args);
ParsedCommand parse_play(ArgumentList args);
ParsedCommand parse_play_id(ArgumentList args);
ParsedCommand parse_pause(ArgumentList args);
// One required argument each.
ParsedCommand parse_seek_cur(ArgumentList args);
ParsedCommand parse_set_vol(ArgumentList args);
ParsedCommand parse_volume(ArgumentList args);
ParsedCommand parse_delete(ArgumentList args);
ParsedCommand parse_delete_id(ArgumentList args);
ParsedCommand parse_single(ArgumentList args);
// Two required arguments, read by `ReadFirst` and `ReadSecond` into the
// command's two fields.
template <class Command, auto ReadFirst, auto ReadSecond>
ParsedCommand parse_two(ArgumentList args) {
    const auto first = ReadFirst(args[0]);
    const auto second = ReadSecond(args[1]);
    return first && second ? ParsedCommand(Command{*first, *second}) : std::nullopt;
}
// Any number, kept as written.
ParsedCommand parse_idle(ArgumentList args);

}  // namespace larkspin::mpd::protocol
