// Playing files from outside the library chosen in the interface, jumping within
// the queue they form, and showing that queue. The play and the jump block (file
// reads, the engine's action lock) and run on the blocking pool; the view is one
// copy under the queue's lock.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/player/player_commands.hpp"
#include "app/commands/caller_path.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/external_playback/file_session.hpp"
#include "app/external_playback/play_paths.hpp"
#include "app/external_playback/services.hpp"
#include "app/queue/detached/queue_view.hpp"
#include "app/queue/detached_queues.hpp"

namespace larkspin::commands {
namespace {

tl::expected<void, AppError> player_play_paths(std::shared_ptr<external_playback::Services> services,
                                               std::vector<std::string> paths) {
    auto files = caller_paths("paths", paths);
    if (!files) return tl::unexpected(std::move(files.error()));
    return external_playback::play_paths(*services, std::move(*files));
}

tl::expected<void, AppError> player_external_jump(std::shared_ptr<external_playback::Services> services,
                                                  std::uint64_t index) {
    // An index beyond the machine word is past any queue: the last file plays.
    const auto clamped = static_cast<std::size_t>(std::min<std::uint64_t>(index, SIZE_MAX));
    return external_playback::jump(*services, clamped);
}

std::optional<queue::DetachedQueueView> player_get_external_queue(std::shared_ptr<queue::DetachedQueues> queues) {
    return queue::external_queue_view(queues->external_session->snapshot());
}

}  // namespace

void register_external_playback_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_blocking_command("player_play_paths", player_play_paths,
                                     inject<external_playback::Services>("services"),
                                     arg<std::vector<std::string>>("paths")));
    table.add(async_blocking_command("player_external_jump", player_external_jump,
                                     inject<external_playback::Services>("services"), arg<std::uint64_t>("index")));
    table.add(sync_command("player_get_external_queue", player_get_external_queue,
                           inject<queue::DetachedQueues>("state")));
}

}  // namespace larkspin::commands
