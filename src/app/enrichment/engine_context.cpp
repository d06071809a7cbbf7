/*
 * Turns a context into the pool of its profile, checking on each call that this profile is still
 * active, so long work notices a switch at its next access.
 */
#include "app/enrichment/engine_context.hpp"

#include "app/state/app_state.hpp"

namespace larkspin::enrichment::engine {

tl::expected<LeasedPool, AppError> profile_repo(const EngineContext& context) {
    const auto state = context.app.state ? context.app.state->try_get<AppState>() : nullptr;
    if (!state) return tl::unexpected(AppError(AppError::NoActiveProfile{}));
    auto active = state->profile_pool_for(context.profile_id);
    if (!active) return tl::unexpected(std::move(active.error()));
    return std::move(active->first);
}

}  // namespace larkspin::enrichment::engine
