#include "app/startup/remote_playback_setup.hpp"
#include "app/startup/setup.hpp"

#include "app/analysis/background.hpp"
#include "app/startup/engine_start.hpp"
#include "app/startup/media_controls_setup.hpp"
#include "app/db/backup_prompt.hpp"
#include "app/db/pre_migration_backup.hpp"
#include "app/enrichment/release_cover.hpp"
#include "app/library/media/media_loopback.hpp"
#include "app/maintenance/leftover_sweep.hpp"
#include "app/library/spectrogram/spectrogram_jobs.hpp"
#include "app/library/tag_workshop/left_batches.hpp"
#include "app/base/paths.hpp"
#include "app/playlists/smart/refresh_schedule.hpp"
#include "app/scan/folder.hpp"
#include "app/preferences/interface_prefs.hpp"
#include "app/preferences/offline.hpp"
#include "app/startup/startup_preferences.hpp"
#include "app/profiles/pictures.hpp"
#include "app/startup/background_tasks.hpp"
#include "app/startup/external_playback_setup.hpp"
#include "app/startup/fatal.hpp"
#include "app/startup/install_resources.hpp"
#include "app/startup/launch_args.hpp"
#include "app/startup/leftover_plan.hpp"
#include "app/startup/dlna_setup.hpp"
#include "app/startup/mpd_setup.hpp"
#include "app/startup/netlib_setup.hpp"
#include "app/startup/network_rescan.hpp"
#include "app/startup/player_actions_setup.hpp"
#include "app/startup/plugin_host_setup.hpp"
#include "app/startup/podcast_setup.hpp"
#include "app/startup/radio_setup.hpp"
#include "app/global_shortcuts/service.hpp"
#include "app/startup/discord_presence_setup.hpp"
#include "app/startup/taskbar_setup.hpp"
#include "app/startup/scan_on_start.hpp"
#include "app/startup/shell_setup.hpp"
#include "app/startup/watcher_restore.hpp"
#include "app/plugins/plugin_services.hpp"
#include "app/podcast/download_worker.hpp"
#include "app/scrobbler/worker.hpp"
#include "app/state/app_state.hpp"
#include "app/state/app_state_init.hpp"
#include "app/library/media/cache_asset_scope.hpp"
#include "app/tasks/registry.hpp"
#include "core/logging/log.hpp"
#include "app/lyrics/companion_lyrics.hpp"
#include "app/lyrics/companion_remote.hpp"
#include "app/lyrics/services.hpp"
#include "core/plugins/enricher_calls.hpp"
#include "core/plugins/plugin_attention.hpp"
#include "core/wire/codec.hpp"
#include "app/updates/update_candidate.hpp"
#include "platform/context/app_context.hpp"
#include "platform/credential_store/credential_store.hpp"
#include "platform/credential_store/value_seal.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/single_instance/single_instance.hpp"

namespace larkspin::startup {

namespace {

constexpr std::string_view kSetupLogTarget = "larkspin_lib::startup::setup";

}  // namespace

tl::expected<void, AppError> setup(const std::shared_ptr<framework::AppHandle>& app,
                                   const single_instance::HandOver& own_launch) {
    auto layout = paths::resolve(app->context->config.identifier, installation_resource("plugins"));
    if (!layout) return tl::unexpected(layout.error());
    // The plug-in commands' locks, load-failure record and store addresses.
    auto plugin_services = std::make_shared<plugins::PluginServices>();
    // Built by the state's initialisation, at its plug-in runtime step: one
    // credential store per data folder, the value seal over it that keeps the
    // secrets of database columns (source passwords, sign-in tokens), and the host.
    std::shared_ptr<credential_store::CredentialStore> credentials;
    std::shared_ptr<credential_store::ValueSeal> seal;
    std::shared_ptr<plugins::host::PluginHost> plugin_host;
    const auto build_plugin_runtime = [&](const AppPaths& in_effect, const std::shared_ptr<db::Pool>& app_pool,
                                          std::shared_ptr<const std::atomic<std::uint64_t>> epoch)
        -> tl::expected<void, AppError> {
        credentials = credential_store::CredentialStore::open(in_effect.data_root());
        seal = std::make_shared<credential_store::ValueSeal>(credentials);
        auto host = build_plugin_host(in_effect, app_pool, std::move(epoch), plugin_services, seal);
        if (!host) return tl::unexpected(std::move(host.error()));
        plugin_host = std::move(*host);
        return {};
    };
    auto built = state::app_state_init(*layout, build_plugin_runtime);
    if (!built) {
        if (fatal::is_schema_refusal(built.error())) {
            log::error(kSetupLogTarget, "fatal startup error, exiting", {{"err", built.error().to_string()}});
        }
        return tl::unexpected(built.error());
    }
    const auto& state = *built;
    background_tasks::wake_podcast_schedule_for_restored_profile(*state);

    // Each of these finishes before the next starts.
    app->state->manage(preferences::load_startup_preferences(*state));
    profile_pictures::reconcile(*state);

    app->state->manage(TaskRegistry::create(app));
    app->state->manage(plugin_services);
    plugins::plugin_attention::init([events = app->events](std::string_view plugin_id) {
        namespace attention = plugins::plugin_attention;
        if (events)
            events->emit(attention::kAttentionEvent, wire::to_json(attention::PluginAttention{std::string(plugin_id)}));
    });
    app->state->manage(lyrics::LyricsServices::with_defaults());
    // Server tracks ask the active profile's companion server first.
    app->state->manage(std::make_shared<lyrics::CompanionLyricsAccess>(lyrics::remote_client_access(app->state)));
    app->state->manage(state);
    // Before any command or backup can start an export: the copies an export
    // leaves when killed carry no process id.
    maintenance::leftovers::sweep_at_start(*app, state, leftover_plan(*state));
    // A relocated cache root lies outside the compiled-in scope.
    library::library_media::widen_asset_scope(*app, state->paths());
    app->state->manage(seal);
    app->state->manage(std::move(credentials));
    manage_plugin_host(*app, plugin_host);
    // Databases opened from now on (profile switch, creation, import) ask here.
    backup_prompt::install_dialog_hook(backup_prompt::ask_in_window);
    background_tasks::plugin_epoch_ticker(*app->runtime, state);
    // The engine is reachable only once the stored sound settings are in it.
    install_detached_queues(*app);
    startup::start_engine(*app, state);
    install_external_playback(app, state);
    install_radio(*app);
    install_podcast_playback(*app, state);
    install_remote_playback(*app, state);
    install_player_actions(*app);
    install_mpd_server(app, state);
    install_dlna_server(*app, state);
    install_network_library(app, state);
    // No plug-in registers a decoder here: no kind of plug-in decodes audio, so the
    // decoder takes its decoders from the program's own codec table alone.
    netlib::start(app, state);
    // Queued plays go out to Last.fm and ListenBrainz from here on; the exit joins it.
    app->state->manage(std::make_shared<scrobbler::ScrobbleWorker>(scrobbler::ScrobbleServices{
        state, seal, [events = app->events](std::string_view name) {
            if (events) events->emit(name, "null");
        }}));
    media_controls::install(*app);
    taskbar::install(*app);
    discord_presence::install(*app, *state);
    global_shortcuts::init(*app);
    // Its server starts with the first clip that needs it; the exit stops it.
    app->state->manage(std::make_shared<library::media_loopback::MediaLoopback>(
        app->runtime->io_context(), [weak = std::weak_ptr<runtime::Runtime>(app->runtime)](std::function<void()> job) {
            if (const auto runtime = weak.lock()) runtime->spawn_blocking(std::move(job));
        }));
    // Outlives profile switches: its recent results are keyed by file, not by profile.
    app->state->manage(std::make_shared<library::spectrogram::SpectrogramJobs>());
    // Filled by each answered update check, taken by the install.
    app->state->manage(std::make_shared<updater::PendingUpdate>());
    // Before any scan can start: scans that change the library refresh the custom smart playlists.
    playlists::smart::install_scan_refresh_hooks(*app);
    // Removals of folders, libraries and duplicates rebuild the covers of the
    // playlists that lost tracks before announcing them.
    playlists::smart::install_removal_cover_hook(*app);
    // Also before any scan: a finished scan asks for the background analysis.
    analysis::install_background_analysis(*app);
    // The tag workshop's apply gives the albums it tagged from a release that
    // release's cover through the engine's cover fill, on the public archive.
    metadata::coverartarchive::CoverArtArchiveConfig archive;
    archive.is_offline = [] { return offline::is_offline(); };
    enrichment::engine::install_release_cover_fetcher(*app, std::move(archive));
    // Before any command can list or undo a batch: what a run the last process
    // did not finish left unsettled in the journal is settled as its end would have.
    if (const auto profile_id = state->active_profile_id())
        tag_workshop::settle_left_batches(*state, *profile_id);
    start_folder_watcher(app, state);
    start_scan_on_start(app, state);
    podcast::downloads::install_download_service(*app);
    background_tasks::start_podcast_download_sweep(*app);

    if (auto shell = install_shell_services(*app); !shell) return tl::unexpected(std::move(shell.error()));
    background_tasks::resume_point_saver(*app->runtime, state);
    background_tasks::start_podcast_schedule(*app->runtime, *app, state);
    background_tasks::start_sync_socket(*app);
    background_tasks::start_backup_schedule(*app);
    spawn_main_window_reveal(*app);
    launch_args::handle_own_launch(*app, own_launch);
    return {};
}

}  // namespace larkspin::startup
