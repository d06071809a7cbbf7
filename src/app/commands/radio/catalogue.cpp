// The local station catalogue: its download and clear, the search, the status,
// and the preferred country and local-first switch kept for the interface.
// Every command blocks on SQLite (the download on the network too), so all run
// on the blocking pool.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/radio/radio_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/radio/catalogue_download.hpp"
#include "app/radio/catalogue_search.hpp"
#include "app/state/app_state.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::commands {
namespace {

// Each progress report of a download is emitted under this name, so a listener has to use the same
// text.
constexpr std::string_view kCatalogueProgressEvent = "radio-catalogue:progress";

// Runs the whole download before it answers; progress travels separately as events, and the final
// result or error is the command's own answer.
tl::expected<std::int64_t, AppError> download_radio_catalogue(std::shared_ptr<framework::AppHandle> app,
                                                               std::shared_ptr<AppState> state) {
    // The default directory stands unless the managed state holds a configured one, which is then
    // copied over it.
    radio::CatalogueDirectory directory;
    if (app && app->state)
        if (const auto configured = app->state->try_get<radio::CatalogueDirectory>()) directory = *configured;
    // The callback refers to the local `app`, so it may be called only while this function is
    // still running.
    return radio::download_radio_catalogue(state->app_pool(), directory, [&](const radio::CatalogueProgress& p) {
        // Without a handle the download still goes on, just with no events.
        if (app) app->emit(kCatalogueProgressEvent, wire::to_json(p));
    });
}

// Works on the app's pool and not on a profile's, so no profile has to be active.
tl::expected<void, AppError> clear_radio_catalogue(std::shared_ptr<AppState> state) {
    return radio::clear_radio_catalogue(state->app_pool());
}

// An absent limit is passed on as an empty optional; no default is chosen here.
tl::expected<std::vector<plugins::ResolvedTrack>, AppError> resolve_radio_catalogue(std::shared_ptr<AppState> state,
                                                                               std::string query,
                                                                               std::optional<std::uint32_t> limit) {
    return radio::resolve_radio_catalogue(state->app_pool(), query, limit);
}

tl::expected<radio::RadioCatalogueStatus, AppError> radio_catalogue_status(std::shared_ptr<AppState> state) {
    return radio::radio_catalogue_status(state->app_pool());
}

// The code is checked before the profile is looked for: a refused code is
// refused whether or not a profile is active.
tl::expected<void, AppError> set_radio_preferred_country(std::shared_ptr<AppState> state, std::string code) {
    auto checked = radio::preferred_country_code(code);
    if (!checked) return tl::unexpected(std::move(checked.error()));
    auto leased = state->profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    // The first star unwraps the result and the second the lease, which `leased` holds until the
    // write has returned. What is stored is the checked code, not the caller's raw text.
    return radio::set_radio_preferred_country(**leased, *checked);
}

// Two kinds of nothing are kept apart: an error when there is no profile pool or the read fails,
// and a successful answer that holds an empty optional.
tl::expected<std::optional<std::string>, AppError> get_radio_preferred_country(std::shared_ptr<AppState> state) {
    auto leased = state->profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    return radio::get_radio_preferred_country(**leased);
}

// This switch goes through the app's pool, whereas the preferred country goes through the active
// profile's, so setting it needs no active profile.
tl::expected<void, AppError> set_radio_catalogue_local_first(std::shared_ptr<AppState> state, bool enabled) {
    return radio::set_radio_catalogue_local_first(state->app_pool(), enabled);
}

}  // namespace

void register_radio_catalogue_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Downloads and clears take turns: two listings never mix in one catalogue.
    table.add(async_blocking_command_in_turn("download_radio_catalogue", radio::catalogue_writes(),
                                             download_radio_catalogue, app_param, inject<AppState>("state")));
    // Has to name the same turn as the download above; with another one, a clear could run in the
    // middle of a download.
    table.add(async_blocking_command_in_turn("clear_radio_catalogue", radio::catalogue_writes(), clear_radio_catalogue,
                                             inject<AppState>("state")));
    // This command and those below take no turn, so a search or a status request need not wait for
    // a running download.
    table.add(async_blocking_command("resolve_radio_catalogue", resolve_radio_catalogue, inject<AppState>("state"),
                                     arg<std::string>("query"), arg<std::optional<std::uint32_t>>("limit")));
    table.add(async_blocking_command("radio_catalogue_status", radio_catalogue_status, inject<AppState>("state")));
    table.add(async_blocking_command("set_radio_preferred_country", set_radio_preferred_country,
                                     inject<AppState>("state"), arg<std::string>("code")));
    table.add(async_blocking_command("get_radio_preferred_country", get_radio_preferred_country,
                                     inject<AppState>("state")));
    table.add(async_blocking_command("set_radio_catalogue_local_first", set_radio_catalogue_local_first,
                                     inject<AppState>("state"), arg<bool>("enabled")));
}

}  // namespace larkspin::commands
