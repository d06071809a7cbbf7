#include "app/commands/remote/remote_commands.hpp"

#include <memory>

#include "app/dispatch/command_builder.hpp"
#include "app/remote/remote_client.hpp"
#include "app/remote/sync_pass.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::commands {

namespace {

// The interface refreshes its views from the answer, so no event is sent.
tl::expected<remote::sync::SyncReport, AppError> remote_sync_now(std::shared_ptr<framework::AppHandle> app) {
    return remote::sync::run_pass(app ? remote::access_of(*app) : remote::RemoteAccess{});
}

}  // namespace

void register_remote_sync_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // The pass waits for the server and the database: the blocking pool.
    table.add(async_blocking_command("remote_sync_now", remote_sync_now, app_param));
}

}  // namespace larkspin::commands
