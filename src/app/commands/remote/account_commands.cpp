// Each account command answers with the account status as it stands after its
// effect; a failed effect answers its error and builds no status.
#include "app/commands/remote/remote_commands.hpp"

#include <memory>
#include <string>

#include "app/dispatch/command_builder.hpp"
#include "app/remote/account.hpp"
#include "app/remote/probe.hpp"
#include "app/remote/sign_in.hpp"
#include "core/text/unicode_space.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::commands {

namespace {

// An empty handle yields a default-constructed access instead of an error, so the commands still
// run and what they call has to cope with it.
remote::RemoteAccess account_access(const std::shared_ptr<framework::AppHandle>& app) {
    return app ? remote::access_of(*app) : remote::RemoteAccess{};
}

// `effect` is any callable that takes the access and returns an expected whose error converts to
// AppError. The access is obtained once and used for both the effect and the status, so the two
// work from the same one.
template <class Effect>
tl::expected<remote::RemoteAccountStatus, AppError> status_after(const std::shared_ptr<framework::AppHandle>& app,
                                                                 Effect&& effect) {
    const auto access = account_access(app);
    if (auto done = effect(access); !done) return tl::unexpected(done.error());
    // Loaded only now, so that the status reflects what the effect changed.
    return remote::account::load_status(access);
}

// Takes no handle and gives no account status: it only probes the address, with surrounding white
// space trimmed off.
tl::expected<remote::ServerDetection, AppError> remote_detect_server(std::string url) {
    return remote::probe::probe_server(text::trim_white_space(url));
}

// Has no effect to run first, so it loads the status directly.
tl::expected<remote::RemoteAccountStatus, AppError> remote_get_status(std::shared_ptr<framework::AppHandle> app) {
    return remote::account::load_status(account_access(app));
}

tl::expected<remote::RemoteAccountStatus, AppError> remote_begin_login(std::shared_ptr<framework::AppHandle> app,
                                                                       std::string url) {
    // The lambda supplies the address, as status_after passes the access alone. Capturing by
    // reference works because the effect is called before status_after returns.
    return status_after(app, [&](const remote::RemoteAccess& access) { return remote::auth::begin_login(access, url); });
}

tl::expected<remote::RemoteAccountStatus, AppError> remote_sign_out(std::shared_ptr<framework::AppHandle> app) {
    // Already takes just the access, so it is passed without a lambda.
    return status_after(app, remote::auth::sign_out);
}

tl::expected<remote::RemoteAccountStatus, AppError> remote_forget_server(std::shared_ptr<framework::AppHandle> app) {
    return status_after(app, remote::auth::forget_server);
}

}  // namespace

void register_remote_account_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Each waits for the companion server or the profile database: the blocking pool.
    table.add(async_blocking_command("remote_detect_server", remote_detect_server, arg<std::string>("url")));
    table.add(async_blocking_command("remote_get_status", remote_get_status, app_param));
    table.add(async_blocking_command("remote_begin_login", remote_begin_login, app_param, arg<std::string>("url")));
    table.add(async_blocking_command("remote_sign_out", remote_sign_out, app_param));
    table.add(async_blocking_command("remote_forget_server", remote_forget_server, app_param));
}

}  // namespace larkspin::commands
