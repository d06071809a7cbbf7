#include "app/netlib/reload.hpp"

#include <memory>
#include <utility>

#include "app/netlib/live_source.hpp"
#include "app/netlib/registry.hpp"
#include "app/netlib/store.hpp"
#include "app/netlib/timed_calls.hpp"
#include "app/state/app_state.hpp"
#include "core/db/pool.hpp"
#include "core/logging/log.hpp"
#include "core/netlib/cache.hpp"

namespace larkspin::netlib {

namespace {

constexpr std::string_view kReloadLogTarget = "larkspin_lib::netlib";

}  // namespace

tl::expected<void, AppError> reload_sources(const AppState& state, credential_store::ValueSeal& seal) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;
    auto rows = store::list(*leased, seal);
    if (!rows) return tl::unexpected(std::move(rows.error()));

    LoadedSources loaded;
    loaded.profile_id = profile_id;
    loaded.database_path = leased->database_path();
    loaded.cache_dir = state.paths().profile_cache_dir(profile_id) / cache::kFolderName;
    loaded.cache_max_bytes = store::cache_max_gb(*leased) * kGiB;
    for (auto& row : *rows) {
        auto backend = open_backend(row);
        if (!backend) {
            log::warn(kReloadLogTarget, "network source not usable", {{"error", backend.error().display()}});
            continue;
        }
        loaded.sources[row.uuid] = std::make_shared<LiveNetworkSource>(row.uuid, row.name, std::move(*backend));
    }
    if (!sources::install(std::move(loaded)))
        log::debug(kReloadLogTarget, "network sources: read for a profile no longer active",
                   {{"profile_id", profile_id}});
    probe_sources(false);
    return {};
}

tl::expected<void, AppError> apply_cache_limit(const AppState& state) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    sources::set_cache_max_bytes(store::cache_max_gb(**leased) * kGiB);
    return {};
}

}  // namespace larkspin::netlib
