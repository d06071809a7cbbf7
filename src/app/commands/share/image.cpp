// Saving the share image the interface composed; the file work runs on the
// blocking pool.
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "app/commands/share/share_commands.hpp"
#include "app/commands/caller_path.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/library/media/share_image.hpp"
#include "app/state/app_state.hpp"
#include "app/storage/pending_exports.hpp"

namespace larkspin::commands {

namespace {

tl::expected<void, AppError> save_share_image(std::shared_ptr<AppState> state, std::vector<std::uint8_t> bytes,
                                              std::string target_path) {
    auto target = caller_path("targetPath", target_path);
    if (!target) return tl::unexpected(std::move(target.error()));
    // Noted while it writes, so that a start after a kill removes its partial.
    const storage::PendingExport pending(state->paths().data_root(), *target);
    try {
        return library::share_image::save_share_image(bytes, *target);
    } catch (const std::exception& e) {
        return tl::unexpected(AppError::other(std::string("share image task: ") + e.what()));
    }
}

}  // namespace

void register_share_image_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_blocking_command("save_share_image", save_share_image, inject<AppState>("state"),
                                     arg<std::vector<std::uint8_t>>("bytes"), arg<std::string>("targetPath")));
}

}  // namespace larkspin::commands
