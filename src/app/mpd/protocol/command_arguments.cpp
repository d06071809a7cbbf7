/*
 * Turns a command's argument tokens into its typed command struct. parse_line() runs these readers
 * through the command table after checking the argument count, so a reader with a required
 * argument indexes args[0] at once, while one with an optional argument tests for an empty list
 * first. Number and range syntax is left to argument_numbers and parse_range(). An empty result
 * makes parse_line() answer BadArgument.
 */
#include "app/mpd/protocol/command_arguments.hpp"

#include <algorithm>

#include "app/mpd/protocol/argument_numbers.hpp"

namespace larkspin::mpd::protocol {
namespace {

// "play" and "playid" read "-1" as "no position", the way clients ask to resume.
std::optional<std::optional<std::uint32_t>> parse_optional_start(ArgumentList args) {
    // The outer optional tells whether the argument was usable, the inner one whether it named a
    // number: "7" gives 7, "-1" an engaged outer holding nothing, "x" an empty outer. Returning
    // std::nullopt here would turn a resume into a refusal.
    if (args.empty() || args[0] == "-1") return std::optional<std::uint32_t>();
    const auto value = parse_unsigned(args[0]);
    if (!value) return std::nullopt;
    return value;
}

}  // namespace

std::optional<bool> parse_flag_argument(std::string_view text) {
    if (text == "1") return true;
    if (text == "0") return false;
    return std::nullopt;
}

ParsedCommand parse_password(ArgumentList args) { return Password{args.empty() ? std::string() : args[0]}; }

ParsedCommand parse_playlist_info(ArgumentList args) {
    if (args.empty()) return PlaylistInfo{};
    const auto range = parse_range(args[0]);
    return range ? ParsedCommand(PlaylistInfo{range}) : std::nullopt;
}

ParsedCommand parse_playlist_id(ArgumentList args) {
    if (args.empty()) return PlaylistId{};
    const auto id = parse_unsigned(args[0]);
    return id ? ParsedCommand(PlaylistId{id}) : std::nullopt;
}

ParsedCommand parse_play(ArgumentList args) {
    const auto position = parse_optional_start(args);
    return position ? ParsedCommand(Play{*position}) : std::nullopt;
}

ParsedCommand parse_play_id(ArgumentList args) {
    const auto id = parse_optional_start(args);
    return id ? ParsedCommand(PlayId{*id}) : std::nullopt;
}

ParsedCommand parse_pause(ArgumentList args) {
    if (args.empty()) return Pause{};
    const auto pause = parse_flag_argument(args[0]);
    return pause ? ParsedCommand(Pause{pause}) : std::nullopt;
}

ParsedCommand parse_seek_cur(ArgumentList args) {
    const auto seconds = parse_seconds(args[0]);
    if (!seconds) return std::nullopt;
    // The sign is taken from the text because "+5" and "5" both parse to 5. front() needs a
    // non-empty token, which the successful parse above guarantees.
    const bool relative = args[0].front() == '+' || args[0].front() == '-';
    return SeekCur{relative, *seconds};
}

ParsedCommand parse_set_vol(ArgumentList args) {
    const auto volume = parse_signed(args[0]);
    if (!volume) return std::nullopt;
    // Clamped before narrowing: 300 becomes 100, where the cast alone would give 44.
    return SetVol{static_cast<std::uint8_t>(std::clamp(*volume, 0, 100))};
}

ParsedCommand parse_volume(ArgumentList args) {
    const auto change = parse_signed(args[0]);
    return change ? ParsedCommand(Volume{*change}) : std::nullopt;
}

ParsedCommand parse_delete(ArgumentList args) {
    const auto range = parse_range(args[0]);
    return range ? ParsedCommand(Delete{*range}) : std::nullopt;
}

ParsedCommand parse_delete_id(ArgumentList args) {
    const auto id = parse_unsigned(args[0]);
    return id ? ParsedCommand(DeleteId{*id}) : std::nullopt;
}

ParsedCommand parse_single(ArgumentList args) {
    if (args[0] == "0") return Single{SingleMode::Off};
    if (args[0] == "1") return Single{SingleMode::On};
    if (args[0] == "oneshot") return Single{SingleMode::Oneshot};
    return std::nullopt;
}

ParsedCommand parse_idle(ArgumentList args) { return Idle{std::vector<std::string>(args.begin(), args.end())}; }

}  // namespace larkspin::mpd::protocol
