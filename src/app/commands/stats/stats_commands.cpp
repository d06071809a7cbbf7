// Thin layers over the discovery module. Statements, artwork checks and the
// export's file write block, so every command runs on the blocking pool.
#include "app/commands/stats/stats_commands.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/commands/caller_path.hpp"
#include "app/discovery/stats/stats_export.hpp"
#include "app/discovery/stats/stats_queries.hpp"
#include "app/discovery/wrapped/summary.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/state/app_state.hpp"
#include "app/storage/pending_exports.hpp"

namespace larkspin::commands {

namespace {

namespace stats = discovery::stats;

// Turns statistics requests into queries on the active profile's database. A handler first obtains
// a lease and chains the query with and_then, so when there is no lease its error is returned and
// the query does not run. Queries that resolve artwork use active_profile, which also yields the
// profile id needed for the artwork folder; the others need just profile_pool. The lambdas take
// the lease by value, which keeps it held until the query has returned. Range texts and limits are
// passed on unchecked.
auto stats_overview(std::shared_ptr<AppState> state, std::string range) {
    return state->profile_pool().and_then(
        [&](auto leased) { return stats::load_overview(*leased, range); });
}

// One active_profile call supplies both the lease (first) and the profile id (second), so the rows
// and the artwork folder belong to the same profile. Fetching them separately could mix two
// profiles if the user switched in between.
auto stats_top_tracks(std::shared_ptr<AppState> state, std::string range, std::int64_t limit) {
    return state->active_profile().and_then([&](auto active) {
        return stats::load_top_tracks(*active.first, state->paths().profile_artwork_dir(active.second), range, limit);
    });
}

// Artists get a second folder, the metadata artwork, whose path does not depend on the profile.
auto stats_top_artists(std::shared_ptr<AppState> state, std::string range, std::int64_t limit) {
    return state->active_profile().and_then([&](auto active) {
        return stats::load_top_artists(*active.first, state->paths().profile_artwork_dir(active.second),
                                       state->paths().metadata_artwork_dir(), range, limit);
    });
}

auto stats_top_albums(std::shared_ptr<AppState> state, std::string range, std::int64_t limit) {
    return state->active_profile().and_then([&](auto active) {
        return stats::load_top_albums(*active.first, state->paths().profile_artwork_dir(active.second), range, limit);
    });
}

auto stats_top_genres(std::shared_ptr<AppState> state, std::string range, std::int64_t limit) {
    return state->profile_pool().and_then(
        [&](auto leased) { return stats::load_top_genres(*leased, range, limit); });
}

auto stats_listening_by_day(std::shared_ptr<AppState> state, std::string range) {
    return state->profile_pool().and_then(
        [&](auto leased) { return stats::load_listening_by_day(*leased, range); });
}

// The fixed set of hour counts is copied into a vector in its own order, so positions keep their
// meaning. An error skips the map step and is returned unchanged.
auto stats_listening_by_hour(std::shared_ptr<AppState> state, std::string range) {
    return state->profile_pool()
        .and_then([&](auto leased) { return stats::load_listening_by_hour(*leased, range); })
        .map([](const stats::HourPlays& hours) { return std::vector<std::int64_t>(hours.begin(), hours.end()); });
}

// The target path comes from the caller, so caller_path checks it first; a refused path returns
// its error before anything is noted or written. The name "targetPath" matches the argument name
// used at registration.
tl::expected<void, AppError> export_stats_json(std::shared_ptr<AppState> state, std::string range, std::string target) {
    return caller_path("targetPath", target).and_then([&](const std::filesystem::path& file) {
        // Noted while it writes, so that a start after a kill removes its partial.
        const storage::PendingExport pending(state->paths().data_root(), file);
        // The pending note is a local object that outlives this call, so it covers the whole write
        // and is destroyed afterwards, on success and on failure alike.
        return stats::export_stats_json(*state, range, file);
    });
}



}  // namespace

void register_stats_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // These descriptors are built once and reused, so the argument names stay the same across the
    // commands. In the calls below they follow the handlers' parameter order: state, range, then
    // limit where there is one.
    const auto state = inject<AppState>("state");
    const auto range = arg<std::string>("range");
    const auto limit = arg<std::int64_t>("limit");
    table.add(async_blocking_command("stats_overview", stats_overview, state, range));
    table.add(async_blocking_command("stats_top_tracks", stats_top_tracks, state, range, limit));
    table.add(async_blocking_command("stats_top_artists", stats_top_artists, state, range, limit));
    table.add(async_blocking_command("stats_top_albums", stats_top_albums, state, range, limit));
    table.add(async_blocking_command("stats_top_genres", stats_top_genres, state, range, limit));
    table.add(async_blocking_command("stats_listening_by_day", stats_listening_by_day, state, range));
    table.add(async_blocking_command("stats_listening_by_hour", stats_listening_by_hour, state, range));
    table.add(async_blocking_command("export_stats_json", export_stats_json, state, range,
                                     arg<std::string>("targetPath")));
}

}  // namespace larkspin::commands
