/*
 * Builds the application state in an order where later steps lean on earlier ones: data folder,
 * application database, the layout read through it, clean-up of leftovers, settings, plug-in
 * runtime, and last the active profile. Folder, database, runtime and profile errors end the
 * initialisation, while the clean-up steps do not.
 */
#include "app/state/app_state_init.hpp"

#include <exception>
#include <string>
#include <system_error>

#include "app/storage/cleanup.hpp"
#include "app/storage/root.hpp"
#include "app/db/app_db_open.hpp"
#include "app/preferences/offline.hpp"
#include "app/state/app_state.hpp"
#include "app/state/ensure_active_profile.hpp"
#include "app/state/musixmatch.hpp"
#include "app/state/plugin_leftovers.hpp"
#include "app/state/unfinished_imports.hpp"
#include "core/base/blocking_task.hpp"
#include "core/db/pool.hpp"
#include "core/logging/log.hpp"

namespace larkspin::state {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStateInitLogTarget = "larkspin::state";

// Only with an installation plug-ins folder to read the shipped plug-ins from;
// a failure leaves the copies and start-up goes on.
void clean_plugin_leftovers(const AppPaths& paths) {
    const auto& shipped = paths.bundled_plugins_dir();
    std::error_code ec;
    // The error code overload does not throw: a folder that cannot be examined counts as absent.
    if (!shipped || !fs::is_directory(*shipped, ec)) return;
    if (auto cleaned = cleanup_plugin_leftovers(paths); !cleaned)
        log::warn(kStateInitLogTarget, "bundled plugin leftover cleanup failed", {{"e", cleaned.error().debug()}});
}

// The build runs as a blocking task would: one that throws did not complete.
tl::expected<void, AppError> build_runtime(const PluginRuntimeBuild& build, const AppPaths& paths,
                                           const std::shared_ptr<db::Pool>& app_pool,
                                           std::shared_ptr<const std::atomic<std::uint64_t>> plugin_epoch) {
    // Two results are nested here. A build that throws fails the outer one and gets the "join"
    // message; an error the build returns itself sits in the inner one and is passed on unchanged.
    auto built = base::run_blocking_task([&] { return build(paths, app_pool, std::move(plugin_epoch)); });
    if (!built) return tl::unexpected(AppError::other("plugin runtime init join: " + built.error()));
    return std::move(*built);
}

}  // namespace

tl::expected<std::shared_ptr<AppState>, AppError> app_state_init(const AppPaths& paths,
                                                                 const PluginRuntimeBuild& build_plugin_runtime) {
    std::error_code ec;
    // A folder that already exists is no error, so later starts pass here too.
    fs::create_directories(paths.data_root(), ec);
    if (ec) return tl::unexpected(AppError(IoError::from(ec, paths.data_root().string())));
    clean_plugin_leftovers(paths);

    auto app_pool = app_db::open(paths.app_db_path());
    if (!app_pool) return tl::unexpected(app_pool.error());

    // The database is opened with the caller's paths because the layout is worked out from its
    // contents. From here on use in_effect.paths: its cache root may differ from the one in paths.
    auto in_effect = storage::root::startup_paths(**app_pool, paths);
    if (auto made = in_effect.paths.ensure_base_dirs(); !made) return tl::unexpected(made.error());
    storage::cleanup::finish_pending_cleanup(**app_pool, in_effect.paths);
    // Before a profile is chosen or listed: an import a kill interrupted has no
    // data to open.
    unfinished_imports::clear_unfinished_imports(**app_pool, in_effect.paths);

    offline::load_from_settings(**app_pool);
    musixmatch::load_from_settings(**app_pool);

    // One counter is shared by the runtime, which gets a read-only view, and the state, so an
    // advance made through the state is seen by the runtime.
    auto plugin_epoch = std::make_shared<std::atomic<std::uint64_t>>(0);
    if (build_plugin_runtime) {
        if (auto built = build_runtime(build_plugin_runtime, in_effect.paths, *app_pool, plugin_epoch); !built)
            return tl::unexpected(built.error());
    }

    // The layout and the pool are moved away here, so nothing below may use them; go through the
    // state instead.
    auto state = AppState::assemble(std::move(in_effect.paths), std::move(in_effect.fallback), std::move(*app_pool),
                                    std::move(plugin_epoch));
    // Needs the assembled state, whose slot it fills. On failure the local reference is dropped,
    // and the state's destructor stops the workers.
    if (auto active = ensure_active_profile(*state); !active) return tl::unexpected(active.error());
    return state;
}

}  // namespace larkspin::state
