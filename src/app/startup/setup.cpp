#include "app/startup/setup.hpp"

#include "app/paths.hpp"
#include "app/state/app_state.hpp"
#include "app/tasks/registry.hpp"
#include "platform/context/app_context.hpp"

namespace larkspin::startup {

tl::expected<void, AppError> setup(const std::shared_ptr<framework::AppHandle>& app) {
    auto root = paths::startup_data_root(app->context->config.identifier);
    if (!root) return tl::unexpected(root.error());
    auto state = AppState::build(AppPaths::create(*root, std::nullopt));
    if (!state) return tl::unexpected(state.error());

    app->state->manage(TaskRegistry::create(app));
    app->state->manage(*state);
    return {};
}

}  // namespace larkspin::startup
