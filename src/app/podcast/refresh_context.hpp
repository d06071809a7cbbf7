#pragma once
// What one refresh or import pass works with: the application, the profile it
// belongs to, its fetcher, its task and the shared artwork folder; and the two
// rules of reaching that profile's podcasts.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include <tl/expected.hpp>

#include "app/podcast/fetch_fetcher.hpp"
#include "app/podcast/podcast_error.hpp"
#include "app/state/profile_slot.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin {
class AppState;
class TaskHandle;
}  // namespace larkspin

namespace larkspin::podcast {

inline constexpr std::string_view kUpdatedEvent = "podcast:updated";

struct RefreshContext {
    framework::AppHandle app;
    std::shared_ptr<AppState> state;
    std::int64_t profile_id = 0;
    const PodcastFetcher* fetcher = nullptr;
    TaskHandle* task = nullptr;  // none: no task list entry
    std::filesystem::path artwork_dir;
};

// The profile's database while that profile is still the active one; any
// failure to get it is ProfileChanged.
tl::expected<LeasedPool, PodcastError> podcast_repo(const AppState& state, std::int64_t profile_id);

// The repository, when podcasts are on for the profile: Disabled when off.
tl::expected<LeasedPool, PodcastError> require_enabled(const RefreshContext& context);

// Announces a changed channel on "podcast:updated"; none: some channel, say which
// is not known (a deleted download).
void emit_updated(const framework::AppHandle& app, std::optional<std::int64_t> channel_id);

// Whether the context's task was cancelled from the task list.
bool cancelled(const RefreshContext& context);

// One refresh or import at a time in the process. The guard holds the flag from
// a successful take until it goes away, on every way out.
class RefreshRunningGuard {
public:
    static std::optional<RefreshRunningGuard> try_take();
    RefreshRunningGuard(RefreshRunningGuard&& other) noexcept : held_(std::exchange(other.held_, false)) {}
    RefreshRunningGuard& operator=(RefreshRunningGuard&&) = delete;
    ~RefreshRunningGuard();

private:
    RefreshRunningGuard() : held_(true) {}
    bool held_ = false;
};

// True while a refresh pass or an import pass runs.
bool refresh_pass_running() noexcept;

}  // namespace larkspin::podcast
