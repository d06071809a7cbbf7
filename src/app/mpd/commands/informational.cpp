#include "app/mpd/commands/informational.hpp"

#include <array>
#include <span>
#include <string_view>

#include "core/audio/output/switching.hpp"
#include "platform/framework/managed_state.hpp"

namespace larkspin::mpd::commands {
namespace {

constexpr std::array<std::string_view, 38> kInfoCommandWords = {
    "clear",    "close",      "commands",     "consume",  "currentsong", "decoders", "delete",  "deleteid",
    "getvol",   "idle",       "move",         "moveid",   "next",        "noidle",   "notcommands", "outputs",
    "password", "pause",      "ping",         "play",     "playid",      "playlistid", "playlistinfo", "previous",
    "random",   "repeat",     "seek",         "seekcur",  "seekid",      "setvol",   "shuffle", "single",
    "stats",    "status",     "stop",         "tagtypes", "urlhandlers", "volume"};

constexpr std::array<std::string_view, 7> kInfoTagTypes = {"Artist", "Album", "AlbumArtist", "Title",
                                                           "Track",  "Disc",  "Date"};

constexpr std::string_view kInfoDefaultOutputName = "default";

Pairs info_pairs_of(std::string_view key, std::span<const std::string_view> values) {
    Pairs out;
    out.reserve(values.size());
    for (const auto value : values) out.emplace_back(std::string(key), std::string(value));
    return out;
}

}  // namespace

Pairs command_list() { return info_pairs_of("command", kInfoCommandWords); }

Pairs tag_types() { return info_pairs_of("tagtype", kInfoTagTypes); }

Pairs outputs(const framework::AppHandle& app) {
    const auto slot = app.state ? app.state->try_get<output::OutputSwitch>() : nullptr;
    const auto device = slot ? slot->requested_output_device() : std::nullopt;
    return {{"outputid", "0"},
            {"outputname", device ? *device : std::string(kInfoDefaultOutputName)},
            {"outputenabled", "1"}};
}

AckError idle_in_list() { return AckError(2, "idle", "idle is not allowed in a list"); }

AckError invalid_argument(const std::string& command) { return AckError(2, command, "invalid argument"); }

AckError unknown_command(const std::string& command) {
    return AckError(5, command, "unknown command \"" + command + "\"");
}

}  // namespace larkspin::mpd::commands
