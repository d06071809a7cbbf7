#include "app/mpd/protocol/parse_line.hpp"

#include <algorithm>
#include <span>

#include "app/mpd/protocol/argument_numbers.hpp"
#include "app/mpd/protocol/tokenize.hpp"

namespace larkspin::mpd::protocol {

namespace {

using ParseArgs = std::span<const std::string>;
// A typed command, or nothing when the arguments cannot be used.
using ParseTyped = std::optional<MpdCommand>;

std::optional<bool> parse_flag_argument(const std::string& text) {
    if (text == "1") return true;
    if (text == "0") return false;
    return std::nullopt;
}

template <class Command>
ParseTyped parse_no_arguments(ParseArgs) {
    return Command{};
}

ParseTyped parse_password(ParseArgs args) { return Password{args.empty() ? std::string() : args[0]}; }

ParseTyped parse_playlist_info(ParseArgs args) {
    if (args.empty()) return PlaylistInfo{};
    const auto range = parse_range(args[0]);
    return range ? ParseTyped(PlaylistInfo{range}) : std::nullopt;
}

ParseTyped parse_playlist_id(ParseArgs args) {
    if (args.empty()) return PlaylistId{};
    const auto id = parse_unsigned(args[0]);
    return id ? ParseTyped(PlaylistId{id}) : std::nullopt;
}

// "play" and "playid" read "-1" as "no position", the way clients ask to resume.
std::optional<std::optional<std::uint32_t>> parse_optional_start(ParseArgs args) {
    if (args.empty() || args[0] == "-1") return std::optional<std::uint32_t>();
    const auto value = parse_unsigned(args[0]);
    if (!value) return std::nullopt;
    return value;
}

ParseTyped parse_play(ParseArgs args) {
    const auto position = parse_optional_start(args);
    return position ? ParseTyped(Play{*position}) : std::nullopt;
}

ParseTyped parse_play_id(ParseArgs args) {
    const auto id = parse_optional_start(args);
    return id ? ParseTyped(PlayId{*id}) : std::nullopt;
}

ParseTyped parse_pause(ParseArgs args) {
    if (args.empty()) return Pause{};
    const auto pause = parse_flag_argument(args[0]);
    return pause ? ParseTyped(Pause{pause}) : std::nullopt;
}

ParseTyped parse_seek(ParseArgs args) {
    if (args.size() < 2) return std::nullopt;
    const auto position = parse_unsigned(args[0]);
    const auto seconds = parse_seconds(args[1]);
    return position && seconds ? ParseTyped(Seek{*position, *seconds}) : std::nullopt;
}

ParseTyped parse_seek_id(ParseArgs args) {
    if (args.size() < 2) return std::nullopt;
    const auto id = parse_unsigned(args[0]);
    const auto seconds = parse_seconds(args[1]);
    return id && seconds ? ParseTyped(SeekId{*id, *seconds}) : std::nullopt;
}

ParseTyped parse_seek_cur(ParseArgs args) {
    if (args.empty()) return std::nullopt;
    const auto seconds = parse_seconds(args[0]);
    if (!seconds) return std::nullopt;
    const bool relative = args[0].front() == '+' || args[0].front() == '-';
    return SeekCur{relative, *seconds};
}

ParseTyped parse_set_vol(ParseArgs args) {
    if (args.empty()) return std::nullopt;
    const auto volume = parse_signed(args[0]);
    if (!volume) return std::nullopt;
    return SetVol{static_cast<std::uint8_t>(std::clamp(*volume, 0, 100))};
}

ParseTyped parse_volume(ParseArgs args) {
    if (args.empty()) return std::nullopt;
    const auto change = parse_signed(args[0]);
    return change ? ParseTyped(Volume{*change}) : std::nullopt;
}

ParseTyped parse_delete(ParseArgs args) {
    if (args.empty()) return std::nullopt;
    const auto range = parse_range(args[0]);
    return range ? ParseTyped(Delete{*range}) : std::nullopt;
}

ParseTyped parse_delete_id(ParseArgs args) {
    if (args.empty()) return std::nullopt;
    const auto id = parse_unsigned(args[0]);
    return id ? ParseTyped(DeleteId{*id}) : std::nullopt;
}

ParseTyped parse_move(ParseArgs args) {
    if (args.size() < 2) return std::nullopt;
    const auto range = parse_range(args[0]);
    const auto to = parse_unsigned(args[1]);
    return range && to ? ParseTyped(Move{*range, *to}) : std::nullopt;
}

ParseTyped parse_move_id(ParseArgs args) {
    if (args.size() < 2) return std::nullopt;
    const auto id = parse_unsigned(args[0]);
    const auto to = parse_unsigned(args[1]);
    return id && to ? ParseTyped(MoveId{*id, *to}) : std::nullopt;
}

template <class Command>
ParseTyped parse_flag_command(ParseArgs args) {
    if (args.empty()) return std::nullopt;
    const auto on = parse_flag_argument(args[0]);
    return on ? ParseTyped(Command{*on}) : std::nullopt;
}

ParseTyped parse_single(ParseArgs args) {
    if (args.empty()) return std::nullopt;
    if (args[0] == "0") return Single{SingleMode::Off};
    if (args[0] == "1") return Single{SingleMode::On};
    if (args[0] == "oneshot") return Single{SingleMode::Oneshot};
    return std::nullopt;
}

ParseTyped parse_idle(ParseArgs args) { return Idle{std::vector<std::string>(args.begin(), args.end())}; }

struct ParseEntry {
    std::string_view word;
    ParseTyped (*parse)(ParseArgs);
};

constexpr ParseEntry kParseTable[] = {
    {"ping", parse_no_arguments<Ping>},
    {"close", parse_no_arguments<Close>},
    {"password", parse_password},
    {"commands", parse_no_arguments<Commands>},
    {"notcommands", parse_no_arguments<NotCommands>},
    {"tagtypes", parse_no_arguments<TagTypes>},
    {"urlhandlers", parse_no_arguments<UrlHandlers>},
    {"decoders", parse_no_arguments<Decoders>},
    {"outputs", parse_no_arguments<Outputs>},
    {"status", parse_no_arguments<Status>},
    {"currentsong", parse_no_arguments<CurrentSong>},
    {"stats", parse_no_arguments<Stats>},
    {"playlistinfo", parse_playlist_info},
    {"playlistid", parse_playlist_id},
    {"play", parse_play},
    {"playid", parse_play_id},
    {"pause", parse_pause},
    {"stop", parse_no_arguments<Stop>},
    {"next", parse_no_arguments<Next>},
    {"previous", parse_no_arguments<Previous>},
    {"seek", parse_seek},
    {"seekid", parse_seek_id},
    {"seekcur", parse_seek_cur},
    {"setvol", parse_set_vol},
    {"getvol", parse_no_arguments<GetVol>},
    {"volume", parse_volume},
    {"clear", parse_no_arguments<Clear>},
    {"delete", parse_delete},
    {"deleteid", parse_delete_id},
    {"move", parse_move},
    {"moveid", parse_move_id},
    {"shuffle", parse_no_arguments<Shuffle>},
    {"random", parse_flag_command<Random>},
    {"repeat", parse_flag_command<Repeat>},
    {"single", parse_single},
    {"consume", parse_flag_command<Consume>},
    {"idle", parse_idle},
    {"noidle", parse_no_arguments<NoIdle>},
};

}  // namespace

std::optional<MpdCommand> parse_line(std::string_view line) {
    std::vector<std::string> tokens = tokenize(line);
    if (tokens.empty()) return std::nullopt;
    const std::string& word = tokens.front();
    const ParseArgs args(tokens.data() + 1, tokens.size() - 1);
    for (const ParseEntry& entry : kParseTable) {
        if (entry.word != word) continue;
        if (auto command = entry.parse(args)) return command;
        return BadArgument{word};
    }
    return UnrecognisedCommand{std::move(tokens.front())};
}

}  // namespace larkspin::mpd::protocol
