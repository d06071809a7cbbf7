// The renderer's state and the retry of the GPU renderer (synchronous).
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/renderer/renderer_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "platform/display_backend/display_backend.hpp"
#include "platform/render_mode/render_mode.hpp"

namespace larkspin::commands {

namespace {

// Null without a decision this launch (no data folder).
std::optional<render_mode::RendererStatus> renderer_status() { return render_mode::process_state().status(); }

tl::expected<void, AppError> renderer_retry_gpu() {
    if (auto done = render_mode::process_state().retry_gpu(); !done) return tl::unexpected(AppError::other(done.error()));
    return {};
}

}  // namespace

void register_renderer_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(sync_command("renderer_status", renderer_status));
    table.add(sync_command("renderer_retry_gpu", renderer_retry_gpu));
}

}  // namespace larkspin::commands
