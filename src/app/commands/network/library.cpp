// Network sources as the interface manages them (list, test, add a folder of a
// share, remove a source with everything read from it, replace credentials) and
// the network file cache (measure, clear, re-read its limit). A failed connection
// is never a command error: test and add answer it inside their result.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/network/network_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/library/libraries/folders.hpp"
#include "app/library/libraries/remove.hpp"
#include "app/netlib/blocked_tracks.hpp"
#include "app/netlib/live_source.hpp"
#include "app/netlib/registry.hpp"
#include "app/netlib/reload.hpp"
#include "app/netlib/store.hpp"
#include "app/netlib/validation.hpp"
#include "app/state/app_state.hpp"
#include "app/watcher/folder_watcher.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/db/pool.hpp"
#include "core/io/cache_folder.hpp"
#include "core/logging/log.hpp"
#include "core/netlib/cache.hpp"
#include "core/text/unicode_space.hpp"
#include "platform/credential_store/value_seal.hpp"

namespace larkspin::commands {

namespace {

using credential_store::ValueSeal;
using netlib::ConnectionTest;
using netlib::NetworkSourceInput;

constexpr std::string_view kNetworkCommandsLogTarget = "larkspin_lib::commands::network_library";
// Removes the folder row alone. It serves to take back a row that was added a moment earlier,
// while network_source_remove goes through library::remove_folder.
constexpr std::string_view kDeleteFolder = "DELETE FROM library_folder WHERE id = ?";

struct NetworkSourceFolder {
    std::int64_t id = 0;
    std::string path;  // inside the source; "" for its top
};

// The quoted names are the record's field names on the wire. They are independent of the member
// names, so a C++ rename leaves the interface unaffected while a change to the text does not.
constexpr auto describe(wire::Tag<NetworkSourceFolder>) {
    return wire::record<NetworkSourceFolder>("NetworkSourceFolder", wire::field("id", &NetworkSourceFolder::id),
                                           wire::field("path", &NetworkSourceFolder::path));
}

// The member order matters: network_source_list fills the first nine members by position, from id
// to plain_http, and sets the last three afterwards. Several neighbours are strings, so reordering
// them would compile and mix up the values.
struct NetworkSourceView {
    std::int64_t id = 0;
    std::string uuid;
    std::string kind;
    std::string name;
    std::string endpoint;
    std::string share;
    std::optional<std::string> username;
    bool has_password = false;  // the password itself never leaves the store
    bool plain_http = false;
    std::string state;
    // Filled only from the health of a live source, so a source with no live entry shows a state
    // but no error text.
    std::optional<std::string> last_error;
    std::vector<NetworkSourceFolder> folders;
};

constexpr auto describe(wire::Tag<NetworkSourceView>) {
    using T = NetworkSourceView;
    return wire::record<T>("NetworkSourceView", wire::field("id", &T::id), wire::field("uuid", &T::uuid),
                           wire::field("kind", &T::kind), wire::field("name", &T::name),
                           wire::field("endpoint", &T::endpoint), wire::field("share", &T::share),
                           wire::field("username", &T::username), wire::field("hasPassword", &T::has_password),
                           wire::field("plainHttp", &T::plain_http), wire::field("state", &T::state),
                           wire::field("lastError", &T::last_error), wire::field("folders", &T::folders));
}

// Carries both outcomes of an addition. A refused input or failed connection has its reason in
// test and no folder_id; a completed addition has both.
struct NetworkSourceAddResult {
    ConnectionTest test;
    std::optional<std::int64_t> folder_id;
};

constexpr auto describe(wire::Tag<NetworkSourceAddResult>) {
    return wire::record<NetworkSourceAddResult>("NetworkSourceAddResult", wire::field("test", &NetworkSourceAddResult::test),
                                         wire::field("folderId", &NetworkSourceAddResult::folder_id));
}

struct NetworkCacheInfo {
    std::uint64_t bytes = 0;
    std::uint64_t entries = 0;
};

constexpr auto describe(wire::Tag<NetworkCacheInfo>) {
    return wire::record<NetworkCacheInfo>("NetworkCacheInfo", wire::field("bytes", &NetworkCacheInfo::bytes),
                                          wire::field("entries", &NetworkCacheInfo::entries));
}

// Trims the name and treats a blank one as absent: " guest " becomes "guest", while "   " becomes
// no name at all.
std::optional<std::string> trimmed_user_name(const std::optional<std::string>& username) {
    if (!username) return std::nullopt;
    std::string trimmed(text::trim_white_space(*username));
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

// Only an empty password counts as absent. Unlike the user name it is not trimmed, because spaces
// can be part of a password, so " " is kept as given.
std::optional<std::string> given_password(const std::optional<std::string>& password) {
    if (!password || password->empty()) return std::nullopt;
    return password;
}

// Measuring, clearing and purging all take the folder from here, so they work on the same place
// for a given profile.
std::filesystem::path network_cache_dir(const AppState& state, std::int64_t profile_id) {
    return state.paths().profile_cache_dir(profile_id) / netlib::cache::kFolderName;
}

// Joins two sources of truth: the stored rows say which sources exist, and the live registry says
// how each is doing. A stored source is listed even when the registry does not know it.
tl::expected<std::vector<NetworkSourceView>, AppError> network_source_list(std::shared_ptr<AppState> state,
                                                                           std::shared_ptr<ValueSeal> seal) {
    auto leased = state->profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto rows = netlib::store::list(**leased, *seal);
    if (!rows) return tl::unexpected(std::move(rows.error()));
    // The registry lookup takes the database path along with the uuid, which ties the live entry
    // to the profile being listed.
    const auto database = (*leased)->database_path();
    std::vector<NetworkSourceView> views;
    for (auto& row : *rows) {
        // Only whether a password exists is copied into the view, never its text.
        NetworkSourceView view{row.id,     row.uuid,  row.kind, row.name, row.endpoint, row.share, row.username,
                               row.password.has_value(), row.allow_plain_http};
        if (const auto live = netlib::sources::get_for_database(database, row.uuid)) {
            auto health = live->health();
            view.state = netlib::state_name(health.state);
            view.last_error = std::move(health.detail);
        } else {
            // With no live entry there is no health to ask for, so the source is reported as
            // unreachable.
            view.state = netlib::state_name(netlib::SourceState::Unreachable);
        }
        auto folders = netlib::store::network_folders(**leased, row.uuid);
        // One failed folder query fails the whole list, so the interface never gets a source that
        // seems to have no folders because of an error.
        if (!folders) return tl::unexpected(std::move(folders.error()));
        // The stored path is a URI that also names the source; the view gets only the part inside
        // the source.
        for (auto& [id, path] : *folders)
            view.folders.push_back({id, std::string(netlib_uri::parse(path)->path)});
        views.push_back(std::move(view));
    }
    return views;
}

// Works from the input alone, without state or seal, so a test stores nothing and reloads nothing.
ConnectionTest network_source_test(NetworkSourceInput input) { return netlib::test_input(input); }

// Wraps a network error as a successful command result whose test part reports the failure.
NetworkSourceAddResult failed_addition(const netlib::NetError& error) {
    return {netlib::connection_test_result(tl::unexpected(error)), std::nullopt};
}

// Gives the folder row back after the source row could not be stored.
void undo_folder(db::Pool& pool, std::int64_t folder_id) {
    // A failed undo is only logged, because the caller is already returning the insert error that
    // led here.
    auto undone = pool.with_connection([&](db::SqliteConnection& conn) { return conn.execute(kDeleteFolder, folder_id); });
    if (!undone)
        log::warn(kNetworkCommandsLogTarget, "network source: could not undo the folder", {{"undo", undone.error().message}});
}

// Checks the input and probes the server before touching the database, so a refused or unreachable
// source leaves no rows. Up to the probe, failures are answered inside the result; from the pool
// onwards they are command errors.
tl::expected<NetworkSourceAddResult, AppError> network_source_add(std::shared_ptr<AppState> state,
                                                           std::shared_ptr<ValueSeal> seal, std::int64_t library_id,
                                                           NetworkSourceInput input) {
    auto source = netlib::source_from_input(input);
    if (!source) return failed_addition(source.error());
    auto folder = netlib::normalize_folder_path(input.root);
    if (!folder) return failed_addition(folder.error());
    const auto probed = netlib::test_connection(*source, *folder);
    if (!probed) return failed_addition(probed.error());

    auto leased = state->profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    // A source counts as already stored when its kind, endpoint and share all match. Adding a
    // second folder of the same share therefore reuses the existing source.
    auto stored = netlib::store::find_by_location(**leased, *seal, source->kind, source->endpoint, source->share);
    if (!stored) return tl::unexpected(std::move(stored.error()));
    // The folder must carry the uuid of the row that will own it. If the share is stored under
    // uuid A and the new input was given uuid B, the URI is built with A and B is dropped.
    const std::string& uuid = *stored ? (*stored)->uuid : source->uuid;
    const auto uri = netlib_uri::build(uuid, *folder);
    if (!uri) return tl::unexpected(AppError::other(std::string(netlib::kInvalidFolderPath)));

    // The folder row goes in before a new source row, which is why a failed insert below has
    // something to take back.
    auto folder_id = library::add_network_folder(**leased, library_id, *uri);
    if (!folder_id) return tl::unexpected(std::move(folder_id.error()));
    // For a known source, the user name and password just probed replace the stored ones, which
    // affects its earlier folders too.
    if (*stored) {
        // The folder names a stored source, so it stays even when this fails.
        auto replaced =
            netlib::store::set_credentials(**leased, *seal, (*stored)->id, source->username, source->password);
        if (!replaced) return tl::unexpected(std::move(replaced.error()));
    } else if (auto inserted = netlib::store::insert(**leased, *seal, *source); !inserted) {
        // Without this, the library would keep a folder whose URI names a source that was never
        // stored.
        undo_folder(**leased, *folder_id);
        return tl::unexpected(std::move(inserted.error()));
    }
    // Comes after all the writes, so the reload can see the new folder together with its source
    // and credentials.
    if (auto reloaded = netlib::reload_sources(*state, *seal); !reloaded) return tl::unexpected(std::move(reloaded.error()));
    return NetworkSourceAddResult{netlib::connection_test_result(probed), *folder_id};
}

// Works from the dependents inwards: folders first, then the source row, then its cached files,
// and last the reload. The source row has to outlive the folders, because its uuid is how they are
// found.
tl::expected<void, AppError> network_source_remove(std::shared_ptr<framework::AppHandle> app,
                                                   std::shared_ptr<AppState> state, std::shared_ptr<ValueSeal> seal,
                                                   std::shared_ptr<watcher::FolderWatcher> watcher, std::int64_t id) {
    // Pool and profile id come from one call, so the rows deleted and the cache folder purged
    // belong to the same profile.
    auto active = state->active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;
    auto source = netlib::store::get(*leased, *seal, id);
    if (!source) return tl::unexpected(std::move(source.error()));
    // An unknown id is a success with nothing to do, so removing the same source twice does not
    // report an error.
    if (!*source) return {};
    auto folders = netlib::store::network_folders(*leased, (*source)->uuid);
    if (!folders) return tl::unexpected(std::move(folders.error()));
    // Stops at the first failure. With folders 3, 4 and 5 and an error on 4, folder 3 is gone
    // while 5 and the source row are untouched, so the command can be run again for the rest.
    for (const auto& [folder_id, path] : *folders)
        if (auto removed = library::remove_folder(folder_id, app.get(), *watcher, *leased); !removed)
            return tl::unexpected(std::move(removed.error()));
    if (auto deleted = netlib::store::delete_source(*leased, id); !deleted) return tl::unexpected(std::move(deleted.error()));
    // The uuid comes from the copy read earlier, as the row itself has been deleted by now.
    netlib::cache::purge_source(network_cache_dir(*state, profile_id), (*source)->uuid);
    return netlib::reload_sources(*state, *seal);
}

// Both values go to the store on every call. An absent password and an empty one arrive there
// alike, as no password.
tl::expected<void, AppError> network_source_set_credentials(std::shared_ptr<AppState> state,
                                                            std::shared_ptr<ValueSeal> seal, std::int64_t id,
                                                            std::optional<std::string> username,
                                                            std::optional<std::string> password) {
    auto leased = state->profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto replaced =
        netlib::store::set_credentials(**leased, *seal, id, trimmed_user_name(username), given_password(password));
    if (!replaced) return tl::unexpected(std::move(replaced.error()));
    // The reload's result is the command's answer, so an error here can come after the new
    // credentials were stored.
    return netlib::reload_sources(*state, *seal);
}

tl::expected<NetworkCacheInfo, AppError> network_cache_info(std::shared_ptr<AppState> state) {
    auto profile_id = state->active_profile_id();
    if (!profile_id) return tl::unexpected(std::move(profile_id.error()));
    // Measured from the folder itself at each call, without a database pool; the number of files
    // is what the interface sees as entries.
    const auto usage = fs_util::cache_usage(network_cache_dir(*state, *profile_id));
    return NetworkCacheInfo{usage.bytes, usage.files};
}

tl::expected<std::uint64_t, AppError> network_cache_clear(std::shared_ptr<AppState> state) {
    auto profile_id = state->active_profile_id();
    if (!profile_id) return tl::unexpected(std::move(profile_id.error()));
    auto cleared = fs_util::clear_files(network_cache_dir(*state, *profile_id));
    // The file-system error is converted to an IoError first, then wrapped as the command's error
    // type.
    if (!cleared) return tl::unexpected(AppError(IoError::from(cleared.error())));
    return *cleared;
}

// The command carries no value, so the new limit must already be saved when it is called.
tl::expected<void, AppError> network_cache_limit_changed(std::shared_ptr<AppState> state) {
    return netlib::apply_cache_limit(*state);
}

tl::expected<std::vector<std::int64_t>, AppError> network_blocked_tracks(std::shared_ptr<AppState> state) {
    auto leased = state->profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    return netlib::blocked_track_ids(**leased);
}

}  // namespace

void register_network_library_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Database statements, folder walks and calls to servers that may take up to
    // their time limits: all on the blocking pool.
    table.add(async_blocking_command("network_source_list", network_source_list, inject<AppState>("state"),
                                     inject<ValueSeal>("seal")));
    // The only command here with nothing injected: it needs just the caller's input.
    table.add(async_blocking_command("network_source_test", network_source_test, arg<NetworkSourceInput>("input")));
    table.add(async_blocking_command("network_source_add", network_source_add, inject<AppState>("state"),
                                     inject<ValueSeal>("seal"), arg<std::int64_t>("libraryId"),
                                     arg<NetworkSourceInput>("input")));
    // app_param comes first here because network_source_remove takes the app handle before the
    // state.
    table.add(async_blocking_command("network_source_remove", network_source_remove, app_param,
                                     inject<AppState>("state"), inject<ValueSeal>("seal"),
                                     inject<watcher::FolderWatcher>("watcher"), arg<std::int64_t>("id")));
    table.add(async_blocking_command("network_source_set_credentials", network_source_set_credentials,
                                     inject<AppState>("state"), inject<ValueSeal>("seal"), arg<std::int64_t>("id"),
                                     arg<std::optional<std::string>>("username"),
                                     arg<std::optional<std::string>>("password")));
    table.add(async_blocking_command("network_cache_info", network_cache_info, inject<AppState>("state")));
    table.add(async_blocking_command("network_cache_clear", network_cache_clear, inject<AppState>("state")));
    table.add(async_blocking_command("network_cache_limit_changed", network_cache_limit_changed,
                                     inject<AppState>("state")));
    table.add(async_blocking_command("network_blocked_tracks", network_blocked_tracks, inject<AppState>("state")));
}

}  // namespace larkspin::commands
