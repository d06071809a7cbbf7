#include "app/startup/network_rescan.hpp"

#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "app/enrichment/pass_task.hpp"
#include "app/netlib/live_source.hpp"
#include "app/netlib/registry.hpp"
#include "app/netlib/reload.hpp"
#include "app/netlib/timed_calls.hpp"
#include "app/preferences/offline.hpp"
#include "app/scan/folder.hpp"
#include "app/state/app_state.hpp"
#include "app/watcher/rescanned_event.hpp"
#include "core/base/clock.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/logging/log.hpp"
#include "platform/credential_store/credential_store.hpp"
#include "platform/credential_store/value_seal.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/runtime/runtime.hpp"

namespace larkspin::netlib {
namespace {

constexpr std::string_view kRescanLogTarget = "larkspin_lib::netlib";
constexpr std::string_view kNetworkFoldersSql = "SELECT id, path FROM library_folder WHERE path LIKE 'lsnet://%'";

// A folder to rescan, read by column name: an id or a path of another type fails
// the read (and so the pass, with its warning) instead of scanning folder 0 or a
// path made of its bytes.
struct RescanFolderRow {
    std::int64_t id = 0;
    std::string path;
};
constexpr auto describe(wire::Tag<RescanFolderRow>) {
    return wire::record<RescanFolderRow>("RescanFolderRow", wire::field("id", &RescanFolderRow::id),
                                         wire::field("path", &RescanFolderRow::path));
}

tl::expected<std::vector<RescanFolderRow>, DatabaseError> network_folders(db::Pool& pool) {
    return pool.with_connection([](db::SqliteConnection& c) -> tl::expected<std::vector<RescanFolderRow>, DatabaseError> {
        auto stmt = c.prepare(kNetworkFoldersSql);
        if (!stmt) return tl::unexpected(stmt.error());
        return db::read_rows<RescanFolderRow>(*stmt);
    });
}

// Whether the folder's source is registered for this database and usable now.
bool source_usable(const db::Pool& pool, const std::string& path) {
    const auto parsed = netlib_uri::parse(path);
    if (!parsed) return false;
    const auto source = sources::get_for_database(db::database_path(pool), parsed->source_id);
    if (!source || offline::is_offline()) return false;
    const auto state = source->state();
    return state != SourceState::Unreachable && state != SourceState::AuthFailed;
}

// The task's position: the first rescan after the start delay, then a check of
// unreachable sources every minute and a rescan once six hours have passed.
struct RescanTask : std::enable_shared_from_this<RescanTask> {
    RescanTask(std::shared_ptr<framework::AppHandle> a, std::weak_ptr<AppState> s)
        : app(std::move(a)), state(std::move(s)), timer(app->runtime->io_context()) {}

    void arm(std::chrono::seconds delay) {
        timer.expires_after(delay);
        timer.async_wait([self = shared_from_this()](const std::error_code& ec) {
            if (ec) return;
            self->app->runtime->spawn_blocking([self] { self->tick(); });
        });
    }

    // The sources are loaded before anything else the task does, so the first
    // rescan finds them registered. Passwords in a keyring that cannot give them
    // yet (locked, or not on the bus) hold the load back: it is made again when
    // the keyring appears or unlocks. Not on a timer: each read of a locked
    // keyring may put its unlock prompt before the user.
    void begin() {
        // Listening first: a keyring that changes during the first load is not missed.
        follow_keyring();
        (void)first_load();
        arm(kFirstRescanDelay);
    }

    bool first_load() {
        const auto held = state.lock();
        const auto seal = app->state->try_get<credential_store::ValueSeal>();
        if (!held || !seal) return true;
        if (auto reloaded = reload_sources(*held, *seal); !reloaded) {
            log::debug(kRescanLogTarget, "network sources: nothing to load yet",
                       {{"err", reloaded.error().to_string()}});
            return false;
        }
        loaded = true;
        return true;
    }

    void follow_keyring() {
        const auto credentials = app->state->try_get<credential_store::CredentialStore>();
        if (!credentials) return;
        credentials->on_keyring_change([weak = weak_from_this()] {
            const auto self = weak.lock();
            if (self && !self->loaded) self->app->runtime->spawn_blocking([self] { (void)self->first_load(); });
        });
    }

    void tick() {
        const auto held = state.lock();
        if (!held) return;
        if (last_finished_ms) probe_sources(true);
        if (rescan_due(last_finished_ms, clock::monotonic_ms())) {
            rescan_network_folders(app, *held);
            last_finished_ms = clock::monotonic_ms();
        }
        arm(kSourceCheckPeriod);
    }

    std::shared_ptr<framework::AppHandle> app;
    std::weak_ptr<AppState> state;
    boost::asio::steady_timer timer;
    std::optional<std::int64_t> last_finished_ms;  // used by one tick at a time
    std::atomic<bool> loaded{false};               // the sources were read once
};

}  // namespace

bool rescan_due(std::optional<std::int64_t> last_finished_ms, std::int64_t now_ms) {
    return !last_finished_ms || now_ms - *last_finished_ms >= kRescanPeriodMs;
}

void rescan_network_folders(const std::shared_ptr<framework::AppHandle>& app, const AppState& state) {
    if (sources::all().empty() || offline::is_offline()) return;
    auto active = state.active_profile();
    if (!active) return;
    auto& [leased, profile_id] = *active;
    db::Pool& pool = *leased;
    const auto artwork = state.paths().profile_artwork_dir(profile_id);
    auto folders = network_folders(pool);
    if (!folders) {
        log::warn(kRescanLogTarget, "network rescan: could not read the folders", {{"err", folders.error().message}});
        return;
    }
    bool changed = false;
    for (const auto& [folder_id, path] : *folders) {
        // A scan the user started reports its own results; this pass gives way.
        if (scan::folder::scans_in_progress() != 0) return;
        if (!source_usable(pool, path)) continue;
        auto scanned = scan::folder::scan_folder_and_refresh(pool, artwork, folder_id, app.get(), false);
        if (!scanned) {
            log::debug(kRescanLogTarget, "network rescan failed",
                       {{"err", scanned.error().to_string()}, {"folder_id", folder_id}});
            continue;
        }
        if (scanned->added + scanned->updated + scanned->removed != 0) changed = true;
    }
    if (!changed || !app) return;
    enrichment::engine::spawn_pass(*app);
    app->emit(watcher::kLibraryRescannedEvent, "null");
}

void background_task(const std::shared_ptr<framework::AppHandle>& app, const std::shared_ptr<AppState>& state) {
    if (!app || !app->runtime) return;
    std::make_shared<RescanTask>(app, state)->begin();
}

void start(const std::shared_ptr<framework::AppHandle>& app, const std::shared_ptr<AppState>& state) {
    if (!app || !app->runtime) return;
    app->runtime->spawn_blocking([app, weak_state = std::weak_ptr<AppState>(state)] {
        if (const auto held = weak_state.lock()) background_task(app, held);
    });
}

}  // namespace larkspin::netlib
