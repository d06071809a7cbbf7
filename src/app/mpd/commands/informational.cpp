#include "app/mpd/commands/informational.hpp"

#include <array>
#include <span>
#include <string_view>

#include "app/mpd/commands/command_table.hpp"
#include "core/audio/output/switching.hpp"
#include "platform/framework/managed_state.hpp"

namespace larkspin::mpd::commands {
namespace {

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

Pairs command_list() {
    Pairs out;
    out.reserve(command_table().size());
    for (const CommandRow& row : command_table()) out.emplace_back("command", std::string(row.name));
    return out;
}

Pairs tag_types() { return info_pairs_of("tagtype", kInfoTagTypes); }

Pairs outputs(const framework::AppHandle& app) {
    const auto slot = app.state ? app.state->try_get<output::OutputSwitch>() : nullptr;
    const auto device = slot ? slot->requested_output_device() : std::nullopt;
    return {{"outputid", "0"},
            {"outputname", device ? *device : std::string(kInfoDefaultOutputName)},
            {"outputenabled", "1"}};
}

}  // namespace larkspin::mpd::commands
