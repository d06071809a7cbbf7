// Playing files from outside the library chosen in the interface, and jumping
// within the queue they form. Both bodies block (file reads, the engine's action
// lock) and run on the blocking pool.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/commands/external_playback_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/external_playback/file_session.hpp"
#include "app/external_playback/play_paths.hpp"
#include "app/external_playback/services.hpp"

namespace larkspin::commands {
namespace {

tl::expected<void, AppError> player_play_paths(std::shared_ptr<external_playback::Services> services,
                                               std::vector<std::string> paths) {
    std::vector<std::filesystem::path> files(paths.begin(), paths.end());
    return external_playback::play_paths(*services, std::move(files));
}

tl::expected<void, AppError> player_external_jump(std::shared_ptr<external_playback::Services> services,
                                                  std::uint64_t index) {
    // An index beyond the machine word is past any queue: the last file plays.
    const auto clamped = static_cast<std::size_t>(std::min<std::uint64_t>(index, SIZE_MAX));
    return external_playback::jump(*services, clamped);
}

}  // namespace

void register_external_playback_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_blocking_command("player_play_paths", player_play_paths,
                                     inject<external_playback::Services>("services"),
                                     arg<std::vector<std::string>>("paths")));
    table.add(async_blocking_command("player_external_jump", player_external_jump,
                                     inject<external_playback::Services>("services"), arg<std::uint64_t>("index")));
}

}  // namespace larkspin::commands
