/*
 * Gives a refresh or import pass its way to the profile's database and keeps passes from
 * overlapping. The repository is looked up by the profile id the pass started with, so a switch of
 * profile in between comes out as an error. A process-wide atomic flag, taken and released through
 * the guard, marks a running pass.
 */
#include "app/podcast/refresh_context.hpp"

#include <exception>
#include <string>

#include "app/podcast/store.hpp"
#include "app/state/app_state.hpp"
#include "app/tasks/registry.hpp"

namespace larkspin::podcast {

namespace {

std::atomic<bool> REFRESH_RUNNING{false};

}  // namespace

tl::expected<LeasedPool, PodcastError> podcast_repo(const AppState& state, std::int64_t profile_id) {
    auto repo = state.profile_repo(profile_id);
    if (!repo) return tl::unexpected(PodcastError(PodcastError::ProfileChanged{}));
    return std::move(*repo);
}

tl::expected<LeasedPool, PodcastError> require_enabled(const RefreshContext& context) {
    auto repo = podcast_repo(*context.state, context.profile_id);
    if (!repo) return repo;
    auto enabled = store::podcasts_enabled(**repo);
    if (!enabled) return tl::unexpected(PodcastError(std::move(enabled.error())));
    if (!*enabled) return tl::unexpected(PodcastError(PodcastError::Disabled{}));
    return repo;
}

void emit_updated(const framework::AppHandle& app, std::optional<std::int64_t> channel_id) {
    try {
        // Id 7 sends {"channel_id":7}; no id sends {"channel_id":null}.
        app.emit(kUpdatedEvent, "{\"channel_id\":" + (channel_id ? std::to_string(*channel_id) : "null") + "}");
    } catch (const std::exception&) {
        // The change is made; a listener that fails on the notice does not undo it.
    }
}

bool cancelled(const RefreshContext& context) { return context.task != nullptr && context.task->is_cancelled(); }

std::optional<RefreshRunningGuard> RefreshRunningGuard::try_take() {
    // The exchange sets the flag and returns its old value in one step, so of two threads calling
    // together just one sees false.
    if (REFRESH_RUNNING.exchange(true)) return std::nullopt;
    return RefreshRunningGuard();
}

RefreshRunningGuard::~RefreshRunningGuard() {
    // A moved-from guard has held_ false, so the temporary that dies in try_take does not clear
    // the flag.
    if (held_) REFRESH_RUNNING.store(false);
}

bool refresh_pass_running() noexcept { return REFRESH_RUNNING.load(); }

}  // namespace larkspin::podcast
